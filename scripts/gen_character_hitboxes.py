#!/usr/bin/env python3
"""Writes the living characters' bodies with their hit boxes (run from the repository top).

The player and human templates carry their rig inline (copied from characters/<kind>_rig.json) so
that the hit boxes on its bones can name the body stickers of the same file that guard them: the
head box is guarded by the "HeadGear" sticker, the chest and belly boxes by "BodyArmour". Each box
is a collider on the bone's mesh object, the mesh's own size, with a HitMark on the hit-box layer.
Dead bodies keep the plain rig: they have no hit points to take.
"""
import json

CHAR_DIR = "content/templates/characters"
HITBOX_LAYER = 12  # "Hitbox" in content/settings/physics.json: queried, never simulated
HIT_FX = {"template": "combat/hit_flesh"}

# bone name -> (damage multiplier, guarding sticker id or None)
BOXES = {
    "Head": (2.0, "sticker_head"),
    "UpperChest": (1.0, "sticker_armour"),
    "Spine": (1.0, "sticker_armour"),
    "Hips": (0.9, None),
    "LeftUpperArm": (0.75, None), "RightUpperArm": (0.75, None),
    "LeftLowerArm": (0.6, None), "RightLowerArm": (0.6, None),
    "LeftUpperLeg": (0.75, None), "RightUpperLeg": (0.75, None),
    "LeftLowerLeg": (0.6, None), "RightLowerLeg": (0.6, None),
}
STICKERS = {"HeadGear": "sticker_head", "BodyArmour": "sticker_armour"}


def add_boxes(node):
    bone = node.get("name")
    for child in node.get("children", []):
        if bone in BOXES and child.get("name") == "Mesh":
            mult, sticker = BOXES[bone]
            mesh = next(c for c in child["components"] if c["type"] == "MeshRenderer")["fields"]["mesh"]
            shape = {"type": "SphereCollider", "fields": {"radius": 0.5}} if mesh == "sphere" else \
                {"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}
            fields = {"DamageMult": mult, "HitboxPhysicLayer": HITBOX_LAYER, "HitFX": HIT_FX}
            if sticker:
                fields["Armor"] = {"ref": sticker}
            child["components"] = [c for c in child["components"] if c["type"] not in ("BoxCollider", "SphereCollider", "HitMark")]
            child["components"] += [shape, {"type": "HitMark", "fields": fields}]
            child["layer"] = HITBOX_LAYER
        add_boxes(child)


def main():
    for kind in ("player", "human"):
        path = f"{CHAR_DIR}/{kind}.json"
        doc = json.load(open(path))
        rig = json.load(open(f"{CHAR_DIR}/{kind}_rig.json"))["root"]
        root = doc["root"]
        for i, child in enumerate(root["children"]):
            if child.get("name") == "Body":
                body = json.loads(json.dumps(rig))
                body["name"] = "Body"
                if "id" in child:
                    body["id"] = child["id"]
                add_boxes(body)
                root["children"][i] = body

        def mark_stickers(node):
            if node.get("name") in STICKERS and any(c["type"] == "ItemSticker" for c in node.get("components", [])):
                node["id"] = STICKERS[node["name"]]
            for c in node.get("children", []):
                mark_stickers(c)
        mark_stickers(root)
        with open(path, "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
