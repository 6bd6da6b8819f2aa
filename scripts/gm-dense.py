#!/usr/bin/python3
"""Writes a dense eight-channel General MIDI piece: gm-dense.py OUT.mid [BARS]
Piano, organ, guitar, bass, strings, brass, flute and drums playing at once
in sixteenths and held chords at 140 bpm, with a wheel and bend that move."""
import sys

import smf

Q = 480
bars = int(sys.argv[2]) if len(sys.argv) > 2 else 32
programs = {0: 0, 1: 19, 2: 25, 3: 33, 4: 48, 5: 61, 6: 73}
events = [(0, bytes([0xC0 | c, p])) for c, p in programs.items()]
chords = [(60, 64, 67, 71), (57, 60, 64, 67), (53, 57, 60, 64), (55, 59, 62, 65)]
for bar in range(bars):
    t0 = bar * 4 * Q
    chord = chords[bar % 4]
    for n in chord:  # held chords: organ, strings, brass
        for c, shift, vel in ((1, 0, 70), (4, -12, 80), (5, 12, 60)):
            events += [(t0, bytes([0x90 | c, n + shift, vel])), (t0 + 4 * Q - 10, bytes([0x80 | c, n + shift, 0]))]
    for i in range(16):  # sixteenths: piano, guitar, flute arpeggios
        t = t0 + i * Q // 4
        for c, shift, vel in ((0, 12, 90), (2, 0, 75), (6, 24, 64)):
            n = chord[(i + c) % 4] + shift
            events += [(t, bytes([0x90 | c, n, vel - (i % 4) * 8])), (t + Q // 4 - 5, bytes([0x80 | c, n, 0]))]
        hit = t
        events += [(hit, bytes([0x99, 42, 60 + (i % 2) * 30])), (hit + 60, bytes([0x89, 42, 0]))]
        if i % 8 == 0:
            events += [(hit, bytes([0x99, 36, 110])), (hit + 60, bytes([0x89, 36, 0]))]
        if i % 8 == 4:
            events += [(hit, bytes([0x99, 38, 100])), (hit + 60, bytes([0x89, 38, 0]))]
    for i in range(8):  # the bass in eighths
        n = chord[0] - 24 + (7 if i % 2 else 0)
        t = t0 + i * Q // 2
        events += [(t, bytes([0x93, n, 100])), (t + Q // 2 - 10, bytes([0x83, n, 0]))]
    if bar % 4 == 3:  # a wheel and a bend that move now and then
        for k in range(16):
            t = t0 + k * Q // 4
            events.append((t, bytes([0xB4, 1, k * 8])))
            bend = 8192 + int(1024 * (k / 15.0))
            events.append((t, bytes([0xE5, bend & 0x7f, bend >> 7])))
        events += [(t0 + 4 * Q - 1, bytes([0xB4, 1, 0])), (t0 + 4 * Q - 1, bytes([0xE5, 0, 64]))]
smf.write(sys.argv[1], events, Q, tail=Q, tempo=60000000 // 140)
