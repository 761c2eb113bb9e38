#!/usr/bin/env python3
"""Writes the weapon and item-use sounds under content/sounds/weapons/ (run from the repository top).

Every sound is synthesised here from fixed seeds (shaped noise, decaying tones and clicks), so the
files are our own work and the same on every run; see content/sounds/weapons/LICENSE.txt.
16-bit mono PCM at 22 050 Hz.
"""
import math
import os
import random
import struct
import wave

OUT = "content/sounds/weapons"
RATE = 22050


def write(name, samples):
    os.makedirs(OUT, exist_ok=True)
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.85 / peak
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s * scale)) * 32767)) for s in samples))


def n(seconds):
    return int(seconds * RATE)


def noise(seconds, seed, decay, lowpass=0.0):
    """White noise with an exponential decay; lowpass in 0..1 smooths it (one-pole filter)."""
    rnd = random.Random(seed)
    out, y = [], 0.0
    for i in range(n(seconds)):
        x = rnd.uniform(-1, 1)
        y = lowpass * y + (1 - lowpass) * x
        out.append(y * math.exp(-decay * i / RATE))
    return out


def tone(seconds, hz, decay, sweep=0.0):
    """A sine whose pitch slides by `sweep` Hz per second, decaying."""
    out, phase = [], 0.0
    for i in range(n(seconds)):
        t = i / RATE
        phase += 2 * math.pi * max(20.0, hz + sweep * t) / RATE
        out.append(math.sin(phase) * math.exp(-decay * t))
    return out


def mix(*parts):
    length = max(len(p) for p, _ in parts)
    out = [0.0] * length
    for p, gain in parts:
        for i, s in enumerate(p):
            out[i] += s * gain
    return out


def delayed(samples, seconds):
    return [0.0] * n(seconds) + samples


def click(seed, seconds=0.02):
    return noise(seconds, seed, 250, 0.2)


def main():
    # Shots: a noise crack over a low thump, longer and darker for bigger guns.
    write("rifle_fire", mix((noise(0.25, 1, 22, 0.35), 1.0), (tone(0.2, 90, 25, -150), 0.8)))
    write("shotgun_fire", mix((noise(0.45, 2, 12, 0.55), 1.0), (tone(0.35, 70, 14, -80), 1.0)))
    write("pistol_fire", mix((noise(0.18, 3, 30, 0.25), 1.0), (tone(0.12, 140, 35, -300), 0.5)))
    write("sniper_fire", mix((noise(0.7, 4, 7, 0.6), 1.0), (tone(0.5, 60, 9, -40), 1.0), (noise(0.05, 5, 90, 0.0), 0.6)))
    # Handling: magazine out and in, the bolt, the dry click of an empty gun.
    write("reload", mix((click(6, 0.03), 1.0), (delayed(click(7, 0.04), 0.18), 0.8), (delayed(tone(0.08, 900, 40), 0.2), 0.3)))
    write("reload_complete", mix((click(8, 0.03), 1.0), (delayed(click(9, 0.03), 0.08), 1.0)))
    write("dry_click", mix((click(10, 0.015), 1.0), (tone(0.03, 2400, 200), 0.4)))
    # A swing: a band of noise that rises and falls.
    swish = noise(0.3, 11, 0, 0.8)
    write("melee_swing", [s * math.sin(math.pi * i / len(swish)) ** 2 for i, s in enumerate(swish)])
    throw = noise(0.35, 12, 0, 0.7)
    write("throw", [s * math.sin(math.pi * i / len(throw)) for i, s in enumerate(throw)])
    # Using items: a crunch, gulps, the rustle of a dressing; placing: a wooden knock.
    write("use_eat", mix(*[(delayed(noise(0.08, 13 + k, 40, 0.5), 0.15 * k), 1.0) for k in range(3)]))
    write("use_drink", mix(*[(delayed(tone(0.12, 300 - 30 * k, 25, 400), 0.2 * k), 1.0) for k in range(3)]))
    write("use_medkit", mix((noise(0.5, 17, 4, 0.3), 0.6), (delayed(click(18, 0.03), 0.4), 1.0)))
    write("place", mix((tone(0.25, 180, 20, -100), 1.0), (noise(0.1, 19, 50, 0.6), 0.6)))


if __name__ == "__main__":
    main()
