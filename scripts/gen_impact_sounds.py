#!/usr/bin/env python3
"""Writes the impact and explosion sounds to content/sounds/impacts/ (run from the repository top; the
output is committed). Every sound is synthesised here from a fixed seed (filtered noise and decaying
tones), so the files are our own work: see content/sounds/LICENSE-sounds.txt.
"""
import math
import os
import random
import struct
import wave

OUT = "content/sounds/impacts"
RATE = 22050


def noise_burst(seconds, seed, decay, lowpass, volume):
    rng = random.Random(seed)
    out, y = [], 0.0
    for i in range(int(seconds * RATE)):
        t = i / RATE
        y += lowpass * (rng.uniform(-1, 1) - y)
        out.append(y * math.exp(-t * decay) * volume)
    return out


def ring(seconds, freqs, decay, volume):
    out = []
    for i in range(int(seconds * RATE)):
        t = i / RATE
        out.append(sum(math.sin(2 * math.pi * f * t) / len(freqs) for f in freqs) * math.exp(-t * decay) * volume)
    return out


def mix(*parts):
    n = max(len(p) for p in parts)
    return [sum(p[i] for p in parts if i < len(p)) for i in range(n)]


def write(name, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = min(1.0, 0.9 / peak)
    fade = int(0.004 * RATE)
    with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = bytearray()
        for i, s in enumerate(samples):
            g = min(1.0, i / fade, (len(samples) - 1 - i) / fade)
            frames += struct.pack("<h", int(max(-1, min(1, s * scale * g)) * 32767))
        w.writeframes(bytes(frames))


def main():
    os.makedirs(OUT, exist_ok=True)
    write("flesh", noise_burst(0.12, 11, 40, 0.15, 0.8))
    write("dirt", noise_burst(0.18, 12, 25, 0.35, 0.7))
    write("metal_1", mix(ring(0.35, [1870, 2710, 4130], 14, 0.6), noise_burst(0.03, 13, 120, 0.8, 0.4)))
    write("metal_2", mix(ring(0.3, [1560, 2390, 3620], 16, 0.6), noise_burst(0.03, 14, 120, 0.8, 0.4)))
    write("bounce", mix(ring(0.15, [420, 690], 30, 0.5), noise_burst(0.05, 15, 60, 0.4, 0.5)))
    write("explosion", mix(noise_burst(1.4, 16, 3.2, 0.06, 1.0), noise_burst(0.25, 17, 12, 0.5, 0.6),
                           ring(0.8, [45, 62], 4, 0.6)))


if __name__ == "__main__":
    main()
