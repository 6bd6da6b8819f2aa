#!/usr/bin/python3
# A phrase on all 16 MIDI channels for the synthesizer: each channel opens
# with a program change (channel 10 a drum kit) and plays its own line.
# velisa-phrase.py OUT.mid [--dense] [--bars N] [--channel C]; 120 bpm, 480
# ticks a quarter; --channel keeps channel C (1 to 16) alone.
import sys

import smf

out = sys.argv[1]
dense = "--dense" in sys.argv
bars = int(sys.argv[sys.argv.index("--bars") + 1]) if "--bars" in sys.argv else 2
only = int(sys.argv[sys.argv.index("--channel") + 1]) - 1 if "--channel" in sys.argv else None
events = []
for c in range(16):
    if only is not None and c != only:
        continue
    events.append((0, bytes([0xC0 | c, 0 if c == 9 else c * 7 % 128])))
    events.append((0, bytes([0xB0 | c, 10, (c * 37) % 128])))  # spread over the stereo field
    events.append((0, bytes([0xB0 | c, 7, 64])))  # sixteen parts at once stay below full scale
    step = 120 if dense else 480
    for i in range(bars * 1920 // step):
        t = i * step + (0 if dense else 120 * (c % 4))
        if c == 9:
            key = (36, 38, 42, 42)[i % 4]
        elif dense:
            key = 36 + (c * 5 + (0, 4, 7, 12, 16, 19, 24, 28)[i % 8]) % 60
        else:
            if i % 4 != c % 4:
                continue
            key = 48 + (c * 3 + (0, 4, 7, 12)[i // 4 % 4]) % 36
        events.append((t, bytes([0x90 | c, key, 90])))
        events.append((t + step - 10, bytes([0x80 | c, key, 0])))
smf.write(out, events, 480, tempo=500000)
