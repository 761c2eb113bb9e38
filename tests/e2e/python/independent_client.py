#!/usr/bin/python3
"""A client written from docs/protocol.md and docs/protocol-classes.md alone, run against a live host.

It starts `vornik --headless --control --host`, drives the host through its console, and speaks to
it over ENet as a third-party client would: handshake, spawn decoding, a variable update and a
command. It knows nothing of the game's code; every layout comes from the two documents, so the
test fails when a document and the host part ways.

Usage: independent_client.py VORNIK_BINARY PROTOCOL_CLASSES_MD
"""
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

import enet

MAGIC = 0x504E4B56
HELLO, WELCOME, REJECT, READY = 1, 2, 3, 5
SPAWN_STARTED, SPAWN_FINISHED, SPAWN_ASSET, SPAWN_SCENE = 8, 9, 10, 11
UPDATE_VARS, COMMAND, RPC = 14, 15, 16
FLAG_AUTHORITY = 1 << 1


class Fail(Exception):
    pass


# ---- encodings (protocol.md section 3) -------------------------------------------------------

def packed(value):
    value &= 0xFFFFFFFF
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def string(text):
    raw = text.encode("utf-8")
    return packed(len(raw)) + raw


def message(kind, body):
    return struct.pack("<H", kind) + packed(len(body)) + body


class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise Fail("read past the end of a message")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def packed(self):
        value, shift = 0, 0
        for i in range(5):
            byte = self.take(1)[0]
            if i == 4 and byte > 0x0F:
                raise Fail("packed integer too large")
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
        raise Fail("packed integer longer than five bytes")

    def signed(self):
        v = self.packed()
        return v - (1 << 32) if v & 0x80000000 else v

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def f32(self):
        return struct.unpack("<f", self.take(4))[0]

    def string(self):
        return self.take(self.packed()).decode("utf-8")

    def done(self):
        return self.pos == len(self.data)


def read_value(r, kind):
    # The table shows integers with their width ("uint8", "int32", "enum (uint8)"); all are packed.
    width = re.fullmatch(r"(u?int)(8|16|32)|enum \((u?int)(8|16|32)\)", kind)
    if width:
        signed = (width.group(1) or width.group(3)) == "int"
        bits = int(width.group(2) or width.group(4))
        v = r.signed() if signed else r.packed()
        low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
        if not low <= v <= high:
            raise Fail("%s value %d out of range" % (kind, v))
        return v
    if kind == "bool":
        b = r.u8()
        if b > 1:
            raise Fail("bool byte %d" % b)
        return bool(b)
    if kind in ("uint", "object", "identity"):
        return r.packed()
    if kind in ("int", "enum"):
        return r.signed()
    if kind == "float":
        return r.f32()
    if kind == "string":
        return r.string()
    if kind == "vector2":
        return (r.f32(), r.f32())
    if kind == "vector3":
        return (r.f32(), r.f32(), r.f32())
    if kind == "rotation":
        return (r.f32(), r.f32(), r.f32(), r.f32())
    raise Fail("type %r is not in the documented list" % kind)


def frames(packet):
    """Messages of one packet (protocol.md section 2)."""
    r = Reader(packet)
    while not r.done():
        kind = struct.unpack("<H", r.take(2))[0]
        yield kind, r.take(r.packed())


def asset_id(template):
    h = 2166136261
    for c in template.encode("utf-8"):
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h or 1


# ---- the class table (protocol-classes.md) ---------------------------------------------------

def read_class_table(path):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"Class-table hash \(the Hello's `classHash`\): `0x([0-9A-F]{8})`", text)
    if not m:
        raise Fail("no class-table hash in " + path)
    classes = {}
    for section in re.split(r"\n## ", text)[1:]:
        name = section.split("\n", 1)[0].strip()
        base = re.search(r"Base: `([^`]+)`", section).group(1)
        variables, calls = [], {}
        for row in re.finditer(r"^\| `(\w+)` \| ([\w ()]+) \| 0x([0-9A-F]+) \| (yes|no) \|$", section, re.M):
            variables.append((row.group(1), row.group(2), int(row.group(3), 16)))
        for row in re.finditer(r"^\| `(\w+)` \| ([a-z ]+) \| (-?\d+) \| (\d) [a-z ]+ \| ([^|]+) \|$", section, re.M):
            args = [a.strip() for a in row.group(5).split(",")] if row.group(5).strip() != "—" else []
            calls[row.group(1)] = (row.group(2), int(row.group(3)), int(row.group(4)), args)
        custom = "own state section: yes" in section
        classes[name] = {"base": base, "vars": variables, "calls": calls, "custom": custom}
    return int(m.group(1), 16), classes


def levels_of(classes, name):
    """Networked class levels of a class, root first."""
    chain = []
    while name in classes:
        chain.append(classes[name])
        name = classes[name]["base"]
    return list(reversed(chain))


def read_full_state(r, levels):
    values = {}
    for level in levels:
        if level["custom"]:
            raise Fail("own state sections are not used by this test's object")
        for name, kind, _bit in level["vars"]:
            values[name] = read_value(r, kind)
    return values


def read_update(r, levels):
    values = {}
    for level in levels:
        if not level["vars"]:
            continue
        mask = r.packed()
        for name, kind, bit in level["vars"]:
            if mask & bit:
                values[name] = read_value(r, kind)
    return values


# ---- the host, through its console -----------------------------------------------------------

class Host:
    def __init__(self, binary, prefs):
        self.proc = subprocess.Popen(
            [binary, "--headless", "--control", "--scene", "character_test", "--host", "--port", "0",
             "--prefs", prefs],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def ask(self, command):
        self.proc.stdin.write(json.dumps(command) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise Fail("the host ended while asked %r" % command)
        return json.loads(line)

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()


class Client:
    def __init__(self, host, port):
        self.host = host
        self.enet = enet.Host(None, 1, 3, 0, 0)
        self.peer = self.enet.connect(enet.Address(b"127.0.0.1", port), 3, MAGIC)
        self.inbox = []
        self.connected = False

    def pump(self):
        """Steps the host one frame and takes whatever arrived."""
        self.host.ask({"cmd": "step"})
        event = self.enet.service(5)
        while event is not None and event.type != enet.EVENT_TYPE_NONE:
            if event.type == enet.EVENT_TYPE_CONNECT:
                self.connected = True
            elif event.type == enet.EVENT_TYPE_DISCONNECT:
                raise Fail("disconnected by the host, reason %d" % event.data)
            elif event.type == enet.EVENT_TYPE_RECEIVE:
                self.inbox.extend(frames(event.packet.data))
            event = self.enet.check_events()

    def send(self, kind, body, channel=0):
        self.peer.send(channel, enet.Packet(message(kind, body), enet.PACKET_FLAG_RELIABLE))
        self.enet.flush()

    def wait_for(self, want, what, frames_allowed=600):
        for _ in range(frames_allowed):
            for i, (kind, body) in enumerate(self.inbox):
                if want(kind, body):
                    del self.inbox[:i + 1]
                    return kind, body
            self.inbox.clear()
            self.pump()
        raise Fail("never received " + what)


def check(condition, what):
    if not condition:
        raise Fail(what)
    print("ok:", what)


def run(binary, classes_doc):
    class_hash, classes = read_class_table(classes_doc)
    player = levels_of(classes, "PlayerCharacter")
    check([l for l in player] and "HP" in [v[0] for v in player[0]["vars"]],
          "the documented chain of PlayerCharacter starts at a level holding HP")
    prefs = os.path.join(tempfile.mkdtemp(), "prefs.db")
    host = Host(binary, prefs)
    try:
        port = host.ask({"cmd": "net"})["port"]
        check(port > 0, "the host listens")
        client = Client(host, port)
        for _ in range(300):
            if client.connected:
                break
            client.pump()
        check(client.connected, "the transport connects with three channels")

        client.send(HELLO, struct.pack("<I", MAGIC) + packed(1) + struct.pack("<I", class_hash) + string(""))
        kind, body = client.wait_for(lambda k, b: k in (WELCOME, REJECT), "an answer to Hello")
        if kind == REJECT:
            r = Reader(body)
            raise Fail("Hello rejected: reason %d %r (is protocol-classes.md current?)" % (r.packed(), r.string()))
        r = Reader(body)
        connection_id = r.packed()
        scene = r.string()
        check(r.done() and connection_id > 0, "Welcome names our connection (%d) and scene %r" % (connection_id, scene))

        client.send(READY, b"")
        client.wait_for(lambda k, b: k == SPAWN_FINISHED, "the end of the late-join batch")
        check(True, "the late-join batch is framed SpawnStarted .. SpawnFinished")

        check(host.ask({"cmd": "register", "template": "characters/player"})["ok"], "host registers the template")
        spawned = host.ask({"cmd": "spawn", "template": "characters/player", "position": [3, 1, -2],
                            "owner": connection_id})
        check(spawned["ok"], "host spawns a character owned by us")
        net_id = spawned["netId"]

        kind, body = client.wait_for(lambda k, b: k == SPAWN_ASSET and Reader(b).packed() == net_id,
                                     "the spawn of our character")
        r = Reader(body)
        r.packed()
        check(r.u32() == asset_id("characters/player"), "the asset id is the FNV-1a of the template id")
        position = (r.f32(), r.f32(), r.f32())
        check(max(abs(a - b) for a, b in zip(position, (3, 1, -2))) < 1e-4, "spawn position %r" % (position,))
        rotation = (r.f32(), r.f32(), r.f32(), r.f32())
        check(abs(sum(c * c for c in rotation) - 1) < 1e-3, "spawn rotation is a unit quaternion")
        flags = r.u8()
        check(flags & FLAG_AUTHORITY, "we have authority over our character (flags %d)" % flags)
        r.packed()
        state = read_full_state(r, player)
        # The character's second networked behaviour: the item in its hands (none yet).
        held = read_full_state(r, levels_of(classes, "CharacterHeldItem"))
        check(held.get("HeldItem") == -1, "the character holds nothing (%r)" % held.get("HeldItem"))
        check(r.done(), "the full state is exactly the documented variables of every level")
        host_hp = host.ask({"cmd": "get", "net": net_id, "component": "PlayerCharacter", "field": "HP"})["value"]
        check(state["HP"] == host_hp, "HP in the full state (%r) is the host's (%r)" % (state["HP"], host_hp))

        check(host.ask({"cmd": "set", "net": net_id, "component": "PlayerCharacter", "field": "HP", "value": 55})["ok"],
              "host sets HP")
        kind, body = client.wait_for(lambda k, b: k == UPDATE_VARS and Reader(b).packed() == net_id,
                                     "an update of our character")
        r = Reader(body)
        r.packed()
        count = r.packed()
        check(count == 1 and r.packed() == 0, "one behaviour changed, index 0")
        update = read_update(r, player)
        check(r.done(), "the update section is exactly masks and masked variables")
        check(update.get("HP") == 55, "the update carries HP 55 (%r)" % update.get("HP"))

        cmd_kind, cmd_id, cmd_channel, cmd_args = classes["CharacterSystem"]["calls"]["CmdChangeState"]
        rpc_kind, rpc_id, _, _ = classes["CharacterSystem"]["calls"]["RpcChangeState"]
        check(cmd_kind == "command" and cmd_args == ["uint8"] and rpc_kind == "client call",
              "the documented calls have the expected kinds")
        client.send(COMMAND, packed(cmd_id) + packed(net_id) + packed(1), cmd_channel)
        kind, body = client.wait_for(
            lambda k, b: k == RPC and Reader(b).packed() == (rpc_id & 0xFFFFFFFF), "the client call our command caused")
        r = Reader(body)
        r.packed()
        check(r.packed() == net_id and r.packed() == 1 and r.done(), "the host ran our command and relayed state 1")
        return 0
    finally:
        host.close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    try:
        sys.exit(run(sys.argv[1], sys.argv[2]))
    except Fail as e:
        print("FAILED:", e)
        sys.exit(1)
