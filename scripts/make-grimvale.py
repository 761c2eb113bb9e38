#!/usr/bin/env python3
"""Writes content/scenes/grimvale.json, the battle-royale play scene, from a seed.

The land is 1024 m x 1024 m (257 x 257 height samples, 4 m apart) centred on the origin: rolling
ground rising to hills in the north-east, a sea along the west edge, four flat settlements of simple
box buildings joined by graded roads, spawn points round the central square, the match manager with
its stage table and the area visuals, the HUD objects the match flow looks up, and a spectator camera.
The heights are written into the terrain collider; the terrain surface draws the same grid.

Run from anywhere: python3 scripts/make-grimvale.py [--seed N]. The output is committed; rerun it
after changing this file and check the result in the game (--screenshot).
"""
import argparse
import json
import math
import os
import random

SIZE = 1024.0          # metres per side
SAMPLES = 257          # height samples per side
CELL = SIZE / (SAMPLES - 1)
ORIGIN = -SIZE / 2     # world x and z of sample (0, 0)
BASE_Y = -20.0         # world y of raw height 0 (raw heights are >= 0)
SEA_Y = -4.0           # water surface (world)
CENTRE_RAW = -BASE_Y   # raw height of the central square: world y 0, where players appear


class Noise:
    """Deterministic 2D value noise with smooth interpolation, values in 0..1."""

    def __init__(self, seed):
        rng = random.Random(seed)
        self.perm = list(range(256))
        rng.shuffle(self.perm)
        self.perm += self.perm
        self.values = [rng.random() for _ in range(256)]

    def lattice(self, ix, iz):
        return self.values[self.perm[(self.perm[ix & 255] + iz) & 255]]

    def value(self, x, z):
        ix, iz = math.floor(x), math.floor(z)
        fx, fz = x - ix, z - iz
        sx, sz = fx * fx * (3 - 2 * fx), fz * fz * (3 - 2 * fz)
        a = self.lattice(ix, iz) + (self.lattice(ix + 1, iz) - self.lattice(ix, iz)) * sx
        b = self.lattice(ix, iz + 1) + (self.lattice(ix + 1, iz + 1) - self.lattice(ix, iz + 1)) * sx
        return a + (b - a) * sz

    def fbm(self, x, z, octaves=4):
        total, amp, norm = 0.0, 1.0, 0.0
        for _ in range(octaves):
            total += self.value(x, z) * amp
            norm += amp
            x, z, amp = x * 2.03, z * 2.03, amp * 0.5
        return total / norm


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    return a + (b - a) * t


class Land:
    def __init__(self, seed):
        self.noise = Noise(seed)
        self.coast = Noise(seed + 1)
        # Settlements: name, centre, flat radius. The centre square sits at world y 0.
        self.towns = [("Centre", (0.0, 0.0), 70.0), ("Millbrook", (250.0, -230.0), 55.0),
                      ("Harbour", (-300.0, -120.0), 50.0), ("Ridge", (190.0, 290.0), 45.0)]
        self.town_raw = {}
        for name, (x, z), _ in self.towns:
            self.town_raw[name] = CENTRE_RAW if name == "Centre" else self.natural(x, z)
        self.roads = [("Centre", "Millbrook"), ("Centre", "Harbour"), ("Centre", "Ridge"), ("Millbrook", "Ridge")]

    def coast_x(self, z):
        return -380.0 + 70.0 * (self.coast.fbm(z / 260.0 + 3.1, 0.7, 3) - 0.5)

    def natural(self, x, z):
        # Rolling ground, much higher towards the north-east.
        hills = 8.0 + 62.0 * smoothstep(-200.0, 500.0, x + z)
        n = self.noise.fbm(x / 170.0 + 11.3, z / 170.0 + 5.7)
        n = min(1.0, max(0.0, (n - 0.25) / 0.5))  # stretch the noise's middle to the full range
        raw = CENTRE_RAW - 4.0 + hills * n
        # The sea along the west edge, its shore wavy.
        t = smoothstep(self.coast_x(z) + 70.0, self.coast_x(z) - 50.0, x)
        return lerp(raw, 4.0, t)

    def town_pos(self, name):
        for n, p, _ in self.towns:
            if n == name:
                return p
        raise KeyError(name)

    def raw(self, x, z):
        h = self.natural(x, z)
        for name, (tx, tz), r in self.towns:
            d = math.hypot(x - tx, z - tz)
            h = lerp(h, self.town_raw[name], 1.0 - smoothstep(r, r + 60.0, d))
        for a, b in self.roads:
            (ax, az), (bx, bz) = self.town_pos(a), self.town_pos(b)
            dx, dz = bx - ax, bz - az
            s = max(0.0, min(1.0, ((x - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz)))
            d = math.hypot(x - (ax + dx * s), z - (az + dz * s))
            target = lerp(self.town_raw[a], self.town_raw[b], s)
            h = lerp(h, target, 1.0 - smoothstep(7.0, 26.0, d))
        return max(0.0, h)

    def grid(self):
        return [round(self.raw(ORIGIN + ix * CELL, ORIGIN + iz * CELL), 2)
                for iz in range(SAMPLES) for ix in range(SAMPLES)]


def ground_y(grid, x, z):
    """World height of the collider's surface: the same two triangles per cell."""
    fx = min(max((x - ORIGIN) / CELL, 0.0), SAMPLES - 1.001)
    fz = min(max((z - ORIGIN) / CELL, 0.0), SAMPLES - 1.001)
    ix, iz = int(fx), int(fz)
    u, v = fx - ix, fz - iz
    h = lambda i, k: grid[(iz + k) * SAMPLES + ix + i]
    # The diagonal runs from (x, z + 1) to (x + 1, z).
    if u + v <= 1:
        y = h(0, 0) + (h(1, 0) - h(0, 0)) * u + (h(0, 1) - h(0, 0)) * v
    else:
        y = h(1, 1) + (h(0, 1) - h(1, 1)) * (1 - u) + (h(1, 0) - h(1, 1)) * (1 - v)
    return BASE_Y + y


def box(name, pos, scale, color, yaw=0.0, collider=True, tag=None):
    o = {"name": name, "position": [round(c, 3) for c in pos], "scale": [round(c, 3) for c in scale]}
    if yaw:
        o["rotation"] = {"euler": [0, round(yaw, 2), 0]}
    if tag:
        o["tag"] = tag
    comps = [{"type": "MeshRenderer", "fields": {"mesh": "box", "material": {"color": color}}}]
    if collider:
        comps.insert(0, {"type": "BoxCollider"})
    o["components"] = comps
    return o


WALL_COLORS = ["#B9A98C", "#A89276", "#C9C1B0", "#9C8A72", "#B4967A"]
ROOF_COLORS = ["#7A3B2E", "#5D4A3C", "#6B2F2A", "#4F4F55"]


def house(name, x, z, y, w, d, yaw, rng):
    """Four walls (a door gap in the front) and a flat roof, as children of one object."""
    height, t = 3.6, 0.3
    wall, roof = rng.choice(WALL_COLORS), rng.choice(ROOF_COLORS)
    door = 1.6
    side = (w - door) / 2
    parts = [
        box("WallBack", (0, height / 2, d / 2 - t / 2), (w, height, t), wall, tag="scene"),
        box("WallLeft", (-w / 2 + t / 2, height / 2, 0), (t, height, d), wall, tag="scene"),
        box("WallRight", (w / 2 - t / 2, height / 2, 0), (t, height, d), wall, tag="scene"),
        box("WallFrontL", (-w / 2 + side / 2, height / 2, -d / 2 + t / 2), (side, height, t), wall, tag="scene"),
        box("WallFrontR", (w / 2 - side / 2, height / 2, -d / 2 + t / 2), (side, height, t), wall, tag="scene"),
        box("Lintel", (0, height - 0.4, -d / 2 + t / 2), (door, 0.8, t), wall, tag="scene"),
        box("Roof", (0, height + 0.15, 0), (w + 0.6, 0.3, d + 0.6), roof, tag="scene"),
        box("Floor", (0, 0.05, 0), (w, 0.1, d), "#8C7B64", tag="scene"),
    ]
    return {"name": name, "position": [round(x, 3), round(y - 0.1, 3), round(z, 3)],
            "rotation": {"euler": [0, round(yaw, 2), 0]}, "children": parts}


def build(seed):
    rng = random.Random(seed * 7 + 3)
    land = Land(seed)
    grid = land.grid()
    objects = []

    objects.append({"name": "Registry", "components": [{"type": "VornikManager"}]})
    objects.append({"name": "RenderSettings", "components": [{"type": "RenderSettings", "fields": {
        "ambientLight": [0.42, 0.45, 0.52], "fog": True, "fogColor": "#B8C6D6",
        "fogStartDistance": 120, "fogEndDistance": 900,
        "skybox": {"colors": [{"name": "_Tint", "value": [1, 1, 1]}, {"name": "_SkyColor", "value": "#5B8FD6"},
                              {"name": "_HorizonColor", "value": "#B8C6D6"},
                              {"name": "_GroundColor", "value": "#6B6558"}]}}}]})
    objects.append({"name": "Sun", "rotation": {"euler": [50, 30, 0]},
                    "components": [{"type": "Light", "fields": {"color": "#FFF1DA", "intensity": 1.0}}]})
    # The session when the game starts here (`--host --scene grimvale`): between matches a
    # dedicated host takes everyone to the session's lobby; a host who plays starts the next match
    # here once the results have been shown.
    objects.append({"name": "GameManager", "components": [
        {"type": "GameNetwork", "fields": {"playerPrefab": {"template": "characters/player"},
                                           "spawnPrefabs": [{"template": "characters/player"}],
                                           "lobbyScene": "session_lobby", "playScene": "grimvale",
                                           "RestartMatchInPlace": True,
                                           "lobbyPlayerPrefab": {"template": "session/lobby_player"}}},
        {"type": "LevelManager"}, {"type": "GameManager"}]})
    objects.append({"name": "Players", "components": [{"type": "PlayerManager"}]})
    # The item database: the game's item set in its fixed order (docs/items.md).
    objects.append({"name": "Items", "template": "items/item_database"})
    objects.append({"name": "Characters", "components": [{"type": "CharacterManager", "fields": {"CharacterPresets": [
        {"CharacterPrefab": {"template": "characters/player"}, "Name": "Scout",
         "Description": "A quick runner.", "Icon": "icons/scout"}]}}]})

    # The HUD objects the match flow looks up by name; the end-of-match pages start hidden. A status
    # line at the top (countdown, players alive, hit points, the area) and the result on each page.
    def rect(anchor_min, anchor_max, pos, size, pivot=(0.5, 0.5)):
        return {"type": "RectTransform", "fields": {"anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
                                                    "pivot": list(pivot), "anchoredPosition": list(pos),
                                                    "sizeDelta": list(size)}}

    def label(size, color="#FFFFFFFF"):
        return {"type": "Text", "fields": {"text": "", "fontSize": size, "alignment": 4, "richText": False,
                                          "color": color}}

    def page(name, ident, shade, result_fields):
        return {"name": name, "id": ident, "active": False, "components": [
            rect((0, 0), (1, 1), (0, 0), (0, 0)), {"type": "PanelInstance"}], "children": [
            {"name": "Shade", "components": [rect((0, 0.5), (1, 0.5), (0, 0), (0, 160)),
                                             {"type": "Image", "fields": {"color": shade}}]},
            {"name": "Result", "components": [rect((0, 0.5), (1, 0.5), (0, 0), (0, 120)), label(64),
                                              {"type": "MatchResultText", "fields": result_fields}]}]}

    objects.append({"name": "PlayerHUDCanvas", "components": [
        {"type": "Canvas", "fields": {"referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5}},
        {"type": "PlayerHUDCanvas", "fields": {"Pages": [{"ref": "win"}, {"ref": "lose"}]}},
        {"type": "MatchCursor"}], "children": [
        {"name": "Pular"}, {"name": "c"},
        {"name": "Status", "components": [rect((0, 1), (1, 1), (0, -12), (-40, 36), (0.5, 1)), label(22),
                                          {"type": "MatchStatusText"}]},
        page("Win", "win", "#1E5A2AB0", {"Win": True, "WinText": "Winner!"}),
        page("Lose", "lose", "#5A1E1EB0", {"LoseText": "You died"})]})

    # A 15-minute match: a 10 s countdown, then stages whose wait + movement add up to 885 s.
    stages = [
        {"Time": 60, "EscapeTime": 30, "Radius": 730, "Damage": 0},
        {"Time": 120, "EscapeTime": 60, "Radius": 450, "Damage": 1},
        {"Time": 100, "EscapeTime": 60, "Radius": 280, "Damage": 2},
        {"Time": 90, "EscapeTime": 50, "Radius": 160, "Damage": 3, "AirDrop": True},
        {"Time": 80, "EscapeTime": 45, "Radius": 80, "Damage": 5},
        {"Time": 60, "EscapeTime": 40, "Radius": 30, "Damage": 8, "AirDrop": True},
        {"Time": 50, "EscapeTime": 40, "Radius": 8, "Damage": 10},
    ]
    # Every player follows the match wherever he is on the map; everything else is heard at the
    # full rate within 120 m, less often out to 600 m, not at all beyond (MatchInterest).
    objects.append({"name": "NetworkGamePlay", "netId": 1, "components": [
        {"type": "NetworkIdentity", "fields": {"AlwaysRelevant": True}}, {"type": "ChatLog"},
        {"type": "MatchInterest", "fields": {"FullRateDistance": 120, "Range": 600, "FarInterval": 1.0}},
        {"type": "NetworkGameplayManager", "fields": {
            "CountdownToPlane": 10, "SafeArea": {"template": "match/safe_area"},
            "DeadArea": {"template": "match/dead_area"}, "KeepDamageAfterFinalStage": True,
            "DeadAreas": stages}}]})

    objects.append({"name": "Terrain", "layer": 8, "position": [ORIGIN, BASE_Y, ORIGIN], "components": [
        {"type": "TerrainCollider", "fields": {"samplesX": SAMPLES, "samplesZ": SAMPLES, "cellSize": [CELL, CELL],
                                               "heights": grid}},
        {"type": "TerrainSurface", "fields": {"colors": [
            {"height": 0, "color": "#B7A77A"}, {"height": 17.5, "color": "#C8B98A"},
            {"height": 19, "color": "#6E9A45"}, {"height": 32, "color": "#5F8A3C"},
            {"height": 50, "color": "#8C8A6E"}, {"height": 68, "color": "#8E8A86"},
            {"height": 84, "color": "#EEEEEE"}]}},
        {"type": "MeshRenderer"}]})
    # The sea: a see-through sheet at sea level along the west edge (no collider: one wades in it).
    sea_east = -240.0
    objects.append(box("Sea", ((ORIGIN + sea_east) / 2, SEA_Y, 0), (sea_east - ORIGIN, 0.2, SIZE),
                       [0.2, 0.45, 0.7, 0.6], collider=False))

    # Roads: dark strips following the graded ground between the settlements.
    roads = {"name": "Roads", "children": []}
    for a, b in land.roads:
        (ax, az), (bx, bz) = land.town_pos(a), land.town_pos(b)
        length = math.hypot(bx - ax, bz - az)
        yaw = math.degrees(math.atan2(bx - ax, bz - az))
        pieces = max(1, int(length / 12))
        for i in range(pieces):
            s0, s1 = i / pieces, (i + 1) / pieces
            mx, mz = ax + (bx - ax) * (s0 + s1) / 2, az + (bz - az) * (s0 + s1) / 2
            y0 = ground_y(grid, ax + (bx - ax) * s0, az + (bz - az) * s0)
            y1 = ground_y(grid, ax + (bx - ax) * s1, az + (bz - az) * s1)
            pitch = -math.degrees(math.atan2(y1 - y0, length / pieces))
            piece = box(f"{a}-{b}-{i}", (mx, (y0 + y1) / 2 + 0.08, mz), (7, 0.12, length / pieces + 0.4),
                        "#4A4743", collider=False)
            piece["rotation"] = {"euler": [round(pitch, 2), round(yaw, 2), 0]}
            roads["children"].append(piece)
    objects.append(roads)

    # Settlements: a paved square and a ring of houses round it.
    for name, (tx, tz), r in land.towns:
        y = BASE_Y + land.town_raw[name]
        town = {"name": name, "children": [box("Square", (tx, y - 0.45, tz), (26, 1, 26), "#A59C8A", collider=False)]}
        count = 8 if name == "Centre" else 5
        for i in range(count):
            a = (i + rng.random() * 0.4) / count * 2 * math.pi
            dist = r * (0.45 + 0.35 * rng.random())
            hx, hz = tx + math.cos(a) * dist, tz + math.sin(a) * dist
            w, d = 7 + rng.random() * 6, 6 + rng.random() * 4
            yaw = math.degrees(math.atan2(tx - hx, tz - hz))  # the door faces the square
            town["children"].append(house(f"House{i}", hx, hz, ground_y(grid, hx, hz), w, d, yaw, rng))
        objects.append(town)

    # Rocks scattered on the hills.
    rocks = {"name": "Rocks", "children": []}
    for i in range(60):
        x, z = rng.uniform(-200, 500), rng.uniform(-200, 500)
        if any(math.hypot(x - tx, z - tz) < r + 30 for _, (tx, tz), r in land.towns):
            continue
        s = rng.uniform(2, 6)
        rock = {"name": f"Rock{i}", "tag": "scene", "position": [round(x, 2), round(ground_y(grid, x, z) + s * 0.2, 2),
                                                                 round(z, 2)],
                "scale": [round(s, 2), round(s * 0.7, 2), round(s * 1.1, 2)],
                "components": [{"type": "SphereCollider"},
                               {"type": "MeshRenderer", "fields": {"mesh": "sphere", "material": {"color": "#8A8782"}}}]}
        rocks["children"].append(rock)
    objects.append(rocks)

    # Spawn points round the central square.
    spawns = {"name": "Spawns", "children": []}
    for i in range(12):
        a = i / 12 * 2 * math.pi
        x, z = math.cos(a) * 20, math.sin(a) * 20
        spawns["children"].append({"name": f"PlayerSpawner{i}", "position": [round(x, 2), round(ground_y(grid, x, z), 2),
                                                                            round(z, 2)],
                                   "components": [{"type": "PlayerSpawner"}]})
    objects.append(spawns)

    objects.append({"name": "SpectatorCamera", "position": [-60, 70, -160], "rotation": {"euler": [22, 25, 0]},
                    "components": [{"type": "Camera", "fields": {"fieldOfView": 60, "farClipPlane": 1600, "depth": -1}},
                                   {"type": "FreeFlyCamera"}]})
    # Bots and animals walk on the baked mesh beside the scene (vornik --bake-nav grimvale).
    objects.append({"name": "Navigation", "components": [{"type": "NavMeshSurface", "fields": {"settings": {
        "agentRadius": 0.5, "agentHeight": 2.0, "agentMaxClimb": 0.4, "agentMaxSlope": 45}}}]})
    # The aim ray every first-person weapon configures itself from (its reach is the held weapon's).
    objects.append({"name": "FieldOfView", "components": [{"type": "Raycast"}]})
    return {"objects": objects}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1917)
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "content", "scenes",
                                                      "grimvale.json"))
    args = parser.parse_args()
    scene = build(args.seed)
    with open(args.out, "w") as f:
        json.dump(scene, f, separators=(",", ":"))
        f.write("\n")
    print(f"wrote {os.path.normpath(args.out)}")


if __name__ == "__main__":
    main()
