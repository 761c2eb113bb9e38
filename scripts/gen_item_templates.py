#!/usr/bin/env python3
"""Writes the item set's templates under content/templates/items/ (run from the repository top).

Each item gets a template with ItemData and a look made of primitives, and, by kind, a first-person
template (held in the hands) and a third-person equipment template (hung on a sticker). The order
of ITEMS is the order of the item database (items/item_database), so it fixes every item id:
never reorder or remove an entry; append new items at the end.
"""
import json
import os

OUT = "content/templates/items"

# EquipType values
PRIMARY_GUN, SECONDARY_GUN, MELEE, GRENADE, USE = 7, 8, 9, 10, 11
HEAD, ARMOR, BACKPACK, FOOT = 2, 3, 4, 5

DARK, STEEL, WOOD, OLIVE = "#2E3236", "#7C8A96", "#8A5A32", "#5C6B3A"


def part(mesh, pos, scale, color, rot=None):
    o = {"name": mesh.capitalize(), "position": pos, "scale": scale,
         "components": [{"type": "MeshRenderer", "fields": {"mesh": mesh, "material": {"color": color}}}]}
    if rot:
        o["rotation"] = {"euler": rot}
    return o


def gun(length, body, stock, barrel_color=DARK):
    """A gun along +Z: receiver, barrel, stock and grip."""
    return [part("box", [0, 0, 0], [0.06, 0.1, length * 0.45], body),
            part("cylinder", [0, 0.02, length * 0.45], [0.03, length * 0.25, 0.03], barrel_color, [90, 0, 0]),
            part("box", [0, -0.02, -length * 0.35], [0.05, 0.09, length * 0.25], stock),
            part("box", [0, -0.09, -0.02], [0.04, 0.1, 0.05], DARK)]


def firearm(ammo, clip, size, rate, hold, kick, reload, fire):
    """Firing values of a gun that loads `ammo` rounds from the inventory."""
    return {"ItemUsed": {"template": "items/" + ammo}, "ClipSize": clip, "AmmoMax": size, "Ammo": size,
            "FireRate": rate, "HoldFire": hold, "KickPower": kick, "ReloadTime": reload, "SoundFire": fire,
            "SoundReload": "weapons/reload", "SoundReloadComplete": "weapons/reload_complete",
            "SoundNoclip": "weapons/dry_click", "MuzzleFX": {"template": "items/fx_muzzle"},
            "ProjectileFX": {"template": "items/fx_tracer"}}


def melee(rate):
    """A short-range weapon: needs no ammunition, one swing per press."""
    return {"CurtaDistancia": True, "InfinityAmmo": True, "HoldFire": False, "FireRate": rate,
            "SoundFire": "weapons/melee_swing"}


def use(key, sound):
    """A consumable: one unit per use; its effect object does the feeding or healing."""
    return {"Item": {"template": "items/" + key + "_effect"}, "ItemUsed": {"template": "items/" + key},
            "FireRate": 0.5, "UsingType": 6, "SoundUse": sound}


# key, name, description, flags, look, kind data
ITEMS = [
    ("assault_rifle", "Assault rifle", "Automatic rifle. Fires rifle rounds.",
     {"Stack": False, "UniqueItem": True}, gun(0.8, DARK, WOOD),
     {"weapon": {"BulletNum": 1, "Spread": 8, "Damage": 22, "Distance": 120, "MaxPenetrate": 2, "UsingType": 1,
                 **firearm("rifle_rounds", clip=30, size=30, rate=0.1, hold=True, kick=[0.2, 1.0], reload=1.8,
                           fire="weapons/rifle_fire")},
      "equip": PRIMARY_GUN, "auto": True, "fire": "weapons/rifle_fire"}),
    ("shotgun", "Shotgun", "Eight pellets a shot; short reach. Fires shotgun shells.",
     {"Stack": False, "UniqueItem": True}, gun(0.9, WOOD, WOOD, STEEL),
     {"weapon": {"BulletNum": 8, "Spread": 40, "Damage": 12, "Distance": 35, "MaxPenetrate": 1, "UsingType": 2,
                 **firearm("shotgun_shells", clip=1, size=6, rate=0.8, hold=False, kick=[0.5, 3.0], reload=0.5,
                           fire="weapons/shotgun_fire")},
      "equip": PRIMARY_GUN, "auto": True, "fire": "weapons/shotgun_fire"}),
    ("pistol", "Pistol", "Light sidearm. Fires pistol rounds.",
     {"Stack": False, "UniqueItem": True}, gun(0.25, DARK, DARK),
     {"weapon": {"BulletNum": 1, "Spread": 12, "Damage": 18, "Distance": 60, "MaxPenetrate": 1, "UsingType": 3,
                 **firearm("pistol_rounds", clip=12, size=12, rate=0.2, hold=False, kick=[0.2, 1.5], reload=1.4,
                           fire="weapons/pistol_fire")},
      "equip": SECONDARY_GUN, "auto": True, "fire": "weapons/pistol_fire"}),
    ("sniper_rifle", "Sniper rifle", "Long rifle with a zoom scope. Fires rifle rounds.",
     {"Stack": False, "UniqueItem": True},
     gun(1.2, OLIVE, OLIVE) + [part("cylinder", [0, 0.09, 0.05], [0.04, 0.15, 0.04], DARK, [90, 0, 0])],
     {"weapon": {"BulletNum": 1, "Spread": 0, "Damage": 80, "Distance": 400, "MaxPenetrate": 3, "UsingType": 1,
                 "FOVZoom": 20, "HideWhenZoom": True, "SpreadZoomMult": 0,
                 **firearm("rifle_rounds", clip=5, size=5, rate=1.2, hold=False, kick=[0.5, 4.0], reload=2.2,
                           fire="weapons/sniper_fire")},
      "equip": PRIMARY_GUN, "auto": True, "fire": "weapons/sniper_fire"}),
    ("machete", "Machete", "Melee blade.",
     {"Stack": False, "UniqueItem": True},
     [part("box", [0, 0, 0.25], [0.015, 0.07, 0.45], STEEL), part("box", [0, 0, -0.05], [0.03, 0.04, 0.14], WOOD)],
     {"weapon": {"BulletNum": 1, "Spread": 0, "Damage": 35, "Distance": 2, "MaxPenetrate": 1, "UsingType": 4,
                 **melee(rate=0.6)},
      "equip": MELEE, "auto": True, "fire": "weapons/melee_swing", "tracer": False}),
    ("grenade", "Grenade", "Throw it; it explodes after a few seconds.",
     {}, [part("sphere", [0, 0, 0], [0.09, 0.11, 0.09], OLIVE), part("box", [0, 0.07, 0], [0.02, 0.04, 0.03], STEEL)],
     {"throw": {"Item": {"template": "items/grenade_projectile"}, "ItemUsed": {"template": "items/grenade"},
                "FireRate": 1.0, "UsingType": 5, "Force1": 15, "Force2": 5, "SoundThrow": "weapons/throw"},
      "equip": GRENADE, "auto": True}),
    ("rifle_rounds", "Rifle rounds", "Ammunition for the assault and sniper rifles.",
     {}, [part("box", [0, 0, 0], [0.16, 0.1, 0.1], "#B08D2C")], {}),
    ("shotgun_shells", "Shotgun shells", "Ammunition for the shotgun.",
     {}, [part("box", [0, 0, 0], [0.16, 0.1, 0.1], "#A8322C")], {}),
    ("pistol_rounds", "Pistol rounds", "Ammunition for the pistol.",
     {}, [part("box", [0, 0, 0], [0.12, 0.08, 0.08], "#C9B458")], {}),
    ("canned_food", "Canned food", "Eat it against hunger.",
     {"SavePreviousUse": False}, [part("cylinder", [0, 0, 0], [0.08, 0.06, 0.08], "#C0392B")],
     {"use": use("canned_food", "weapons/use_eat"), "equip": USE}),
    ("water_bottle", "Water bottle", "Drink it against thirst.",
     {"SavePreviousUse": False}, [part("cylinder", [0, 0, 0], [0.06, 0.12, 0.06], "#3A8DDE")],
     {"use": use("water_bottle", "weapons/use_drink"), "equip": USE}),
    ("bandage", "Bandage", "Heals a little.",
     {"SavePreviousUse": False}, [part("cylinder", [0, 0, 0], [0.05, 0.03, 0.05], "#EEEEE6")],
     {"use": use("bandage", "weapons/use_medkit"), "equip": USE}),
    ("medkit", "Medkit", "Heals a lot.",
     {"SavePreviousUse": False},
     [part("box", [0, 0, 0], [0.22, 0.14, 0.08], "#EEEEE6"), part("box", [0, 0, 0.041], [0.1, 0.03, 0.001], "#C0392B"),
      part("box", [0, 0, 0.041], [0.03, 0.1, 0.001], "#C0392B")],
     {"use": use("medkit", "weapons/use_medkit"), "equip": USE}),
    ("helmet", "Helmet", "Head gear: protects the head.",
     {"Stack": False, "UniqueItem": True}, [part("sphere", [0, 0.05, 0], [0.3, 0.2, 0.32], OLIVE)],
     {"equip": HEAD, "auto": True, "armor": 0.3}),
    ("armour_vest", "Armour vest", "Body armour: protects the chest.",
     {"Stack": False, "UniqueItem": True}, [part("box", [0, 0, 0], [0.45, 0.5, 0.3], "#3F4A3A")],
     {"equip": ARMOR, "auto": True, "armor": 0.4}),
    ("backpack", "Backpack", "Carries more.",
     {"Stack": False, "UniqueItem": True}, [part("box", [0, 0, 0], [0.35, 0.45, 0.2], "#6B4F2A")],
     {"equip": BACKPACK, "auto": True}),
    ("boots", "Boots", "Footwear.",
     {"Stack": False, "UniqueItem": True},
     [part("box", [-0.1, 0.05, 0.03], [0.1, 0.1, 0.24], "#3B2A1E"), part("box", [0.1, 0.05, 0.03], [0.1, 0.1, 0.24], "#3B2A1E")],
     {"equip": FOOT, "auto": True}),
    ("wooden_wall", "Wooden wall", "A building part: place it to make a wall.",
     {}, [part("box", [0, 0.5, 0], [1.0, 1.0, 0.1], WOOD)], {"place": {"Item": {"template": "items/wooden_wall_placed"}, "ItemUsed": {"template": "items/wooden_wall"},
                "FireRate": 0.5, "SoundPlaced": "weapons/place"}}),
]


def crosshair(scope):
    """The HUD crosshair a weapon shows while held: the normal one, the hit marker, and a scope."""
    fields = {"CrosshairImg": "ui/crosshair.png", "CrosshairHit": "ui/crosshair_hit.png"}
    if scope:
        fields["CrosshairZoomImg"] = "ui/crosshair_scope.png"
    return {"type": "Crosshair", "fields": fields}


def write(name, root):
    with open(os.path.join(OUT, name + ".json"), "w") as f:
        json.dump({"root": root}, f, indent=1)
        f.write("\n")


def title(key):
    return "".join(w.capitalize() for w in key.split("_"))


def main():
    os.makedirs(OUT, exist_ok=True)
    for key, name, desc, flags, look, kind in ITEMS:
        data = {"ImageSprite": "icons/items/" + key + ".png", "ItemName": name, "Description": desc}
        data.update(flags)
        fps = None
        for field, cls in (("weapon", "FPSWeaponEquipment"), ("throw", "FPSItemThrow"), ("use", "FPSItemUsing"),
                           ("place", "FPSItemPlacing")):
            if field in kind:
                fps = {"type": cls, "fields": kind[field]}
        if fps:
            data["ItemFPS"] = {"template": "items/" + key + "_fps"}
            components = [fps, {"type": "AudioSource"}]
            if "weapon" in kind:
                components.append(crosshair(kind["weapon"].get("HideWhenZoom", False)))
            write(key + "_fps", {"name": title(key) + "FPS", "components": components, "children": look})
        if "use" in kind:
            # The effect of using it, created under the character (feeding and healing come with the
            # survival needs).
            write(key + "_effect", {"name": title(key) + "Effect", "components": [
                {"type": "EffectLifetime", "fields": {"Seconds": 1}}]})
        if "place" in kind:
            write(key + "_placed", {"name": title(key) + "Placed", "components": [
                {"type": "NetworkIdentity"}, {"type": "ObjectPlacing"}],
                "children": look + [{"name": "Collider", "position": [0, 0.5, 0], "components": [
                    {"type": "BoxCollider", "fields": {"size": [1.0, 1.0, 0.1]}}]}]})
        if "equip" in kind:
            data["ItemEquip"] = {"template": "items/" + key + "_equip"}
            fields = {"itemType": kind["equip"]}
            if kind.get("auto"):
                fields["AutoEquip"] = True
            if "armor" in kind:  # share of hit damage absorbed at the hit boxes this model guards
                fields["Armor"] = kind["armor"]
            equip = [{"type": "ItemEquipment", "fields": fields}]
            if "fire" in kind:
                # A weapon's model shows and sounds its shots on other peers.
                fields["SoundFire"] = kind["fire"]
                fields["MuzzleFX"] = {"template": "items/fx_muzzle"}
                if kind.get("tracer", True):
                    fields["ProjectileFX"] = {"template": "items/fx_tracer"}
                equip = [{"type": "ItemWeaponEquipment", "fields": fields}, {"type": "AudioSource"}]
            write(key + "_equip", {"name": title(key) + "Equip", "components": equip, "children": look})
        write(key, {"name": title(key), "tag": "Item", "components": [{"type": "ItemData", "fields": data}],
                    "children": look})
    # The bare hands shown when nothing is held: a short punch. Shots name them by item index -1.
    write("hands_fps", {"name": "HandsFPS", "components": [
        {"type": "FPSWeaponEquipment", "fields": {"ItemIndex": -1, "BulletNum": 1, "Spread": 0, "Damage": 10,
                                                  "Distance": 1.5, "UsingType": 0, **melee(rate=0.5)}},
        {"type": "AudioSource"}, crosshair(False)],
        "children": [part("box", [-0.12, 0, 0], [0.08, 0.08, 0.2], "#E8C39E"), part("box", [0.12, 0, 0], [0.08, 0.08, 0.2], "#E8C39E")]})
    # Shot effects: a muzzle flash (removed by the gun after 2 s) and a short tracer streak.
    write("fx_muzzle", {"name": "MuzzleFlash", "children": [
        part("sphere", [0, 0, 0.05], [0.06, 0.06, 0.1], "#FFD27A")]})
    write("fx_tracer", {"name": "Tracer", "components": [{"type": "EffectLifetime", "fields": {"Seconds": 0.06}}],
                        "children": [part("box", [0, 0, 1.5], [0.01, 0.01, 3.0], "#FFE9A8")]})
    write("item_database", {"name": "Items", "components": [{"type": "ItemManager", "fields": {
        "ItemsList": [{"template": "items/" + i[0]} for i in ITEMS]}}]})


if __name__ == "__main__":
    main()
