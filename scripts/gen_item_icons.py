#!/usr/bin/env python3
"""Renders the item set's icons to content/textures/icons/items/<key>.png (run from the repository
top after a build; the output is committed).

Each icon is one frame of the game's own renderer, offscreen: the item's look alone in front of a
flat backdrop, turned sideways, framed by its size. Needs build/bin/vornik.
"""
import importlib.util
import json
import math
import os
import shutil
import subprocess
import tempfile

spec = importlib.util.spec_from_file_location("items", os.path.join(os.path.dirname(__file__), "gen_item_templates.py"))
items = importlib.util.module_from_spec(spec)
spec.loader.exec_module(items)

SIZE = 96
FOV = 30.0
OUT = "content/textures/icons/items"


def extent(look):
    """Half-size and centre of the parts' boxes (rotations ignored: the looks are near axis-aligned)."""
    lo = [1e9] * 3
    hi = [-1e9] * 3
    for p in look:
        for a in range(3):
            half = abs(p["scale"][a]) * 0.5
            if p.get("rotation") and a != 0:
                half = max(abs(s) for s in p["scale"]) * 0.5
            lo[a] = min(lo[a], p["position"][a] - half)
            hi[a] = max(hi[a], p["position"][a] + half)
    centre = [(lo[a] + hi[a]) / 2 for a in range(3)]
    spans = [hi[a] - lo[a] for a in range(3)]
    return centre, max(spans), spans


def scene(key, look):
    centre, size, spans = extent(look)
    dist = size / (2 * math.tan(math.radians(FOV / 2))) * 1.2
    pitch = 25.0
    # Long things (guns, blades) are seen from the side, the rest from the front, both a little turned.
    yaw = 70.0 if spans[2] > 1.5 * spans[0] else 205.0
    fwd = [math.sin(math.radians(yaw)) * math.cos(math.radians(pitch)), -math.sin(math.radians(pitch)),
           math.cos(math.radians(yaw)) * math.cos(math.radians(pitch))]
    cam = [centre[a] - fwd[a] * dist for a in range(3)]
    return {"objects": [
        {"name": "RenderSettings", "components": [{"type": "RenderSettings", "fields": {
            "ambientLight": [0.55, 0.56, 0.6], "skybox": {"colors": [
                {"name": "_Tint", "value": [1, 1, 1]}, {"name": "_SkyColor", "value": "#3A4048"},
                {"name": "_HorizonColor", "value": "#3A4048"}, {"name": "_GroundColor", "value": "#3A4048"}]}}}]},
        {"name": "Sun", "rotation": {"euler": [40, 30, 0]}, "components": [{"type": "Light", "fields": {"color": "#FFFFFF", "intensity": 1.0}}]},
        {"name": "Camera", "tag": "MainCamera", "position": cam, "rotation": {"euler": [pitch, yaw, 0]},
         "components": [{"type": "Camera", "fields": {"fieldOfView": FOV, "nearClipPlane": 0.01}}]},
        {"name": "Item", "children": look},
    ]}


def main():
    binary = "build/bin/vornik"
    if not os.path.exists(binary):
        raise SystemExit("build the game first (scripts/build.sh build Release)")
    os.makedirs(OUT, exist_ok=True)
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy", ALSOFT_DRIVERS="null")
    with tempfile.TemporaryDirectory() as tmp:
        content = os.path.join(tmp, "content")
        os.makedirs(os.path.join(content, "scenes"))
        for sub in ("templates", "settings", "input", "fonts", "animation"):
            if os.path.isdir(os.path.join("content", sub)):
                os.symlink(os.path.abspath(os.path.join("content", sub)), os.path.join(content, sub))
        for key, _name, _desc, _flags, look, _kind in items.ITEMS:
            with open(os.path.join(content, "scenes", "icon.json"), "w") as f:
                json.dump(scene(key, look), f)
            out = os.path.join(OUT, key + ".png")
            subprocess.run([binary, "--scene", "icon", "--content", content, "--frames", "3", "--fixed-dt", "0.02",
                            "--width", str(SIZE), "--height", str(SIZE), "--screenshot", out,
                            "--prefs", os.path.join(tmp, "prefs.db")], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            print(out)


if __name__ == "__main__":
    main()
