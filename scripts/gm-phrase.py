#!/usr/bin/python3
"""Writes a short General MIDI phrase: gm-phrase.py OUT.mid [REPEATS]
Piano chords, a bass line, strings and drums, two bars at 120 bpm."""
import sys

import smf

Q = 480
events = []  # (tick, bytes)
events += [(0, bytes([0xC0, 0])), (0, bytes([0xC1, 33])), (0, bytes([0xC2, 48]))]
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 1
for r in range(repeats):
    base = r * 8 * Q
    for bar, chord in enumerate([(60, 64, 67), (57, 60, 65)]):
        t = base + bar * 4 * Q
        for n in chord:
            events += [(t, bytes([0x90, n, 80])), (t + 4 * Q - 10, bytes([0x80, n, 0]))]
            events += [(t, bytes([0x92, n - 12, 60])), (t + 4 * Q - 10, bytes([0x82, n - 12, 0]))]
        for i, n in enumerate([36, 43, 41, 43] if bar == 0 else [33, 40, 38, 40]):
            events += [(t + i * Q, bytes([0x91, n, 100])), (t + i * Q + Q - 20, bytes([0x81, n, 0]))]
        for i in range(8):
            hit = t + i * Q // 2
            events += [(hit, bytes([0x99, 42, 70])), (hit + 60, bytes([0x89, 42, 0]))]
            if i % 4 == 0:
                events += [(hit, bytes([0x99, 36, 110])), (hit + 60, bytes([0x89, 36, 0]))]
            if i % 4 == 2:
                events += [(hit, bytes([0x99, 38, 100])), (hit + 60, bytes([0x89, 38, 0]))]
smf.write(sys.argv[1], events, Q, tail=Q, tempo=500000)
