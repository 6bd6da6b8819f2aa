#!/usr/bin/python3
"""Writes a General MIDI piece of one kind: gm-kinds.py KIND OUT.mid [SECONDS]
Kinds: bend (pitch bend sweeping under held and legato lines), wheel (mod
wheel, channel pressure and key pressure moving under held notes), pedal
(arpeggios under the sustain pedal, so that notes pile up), drums (a dense
kit on channel 10 with fills), short (many short notes on eight channels).
The same arguments give the same file."""
import random
import sys

import smf

Q = 480
TEMPO = 120  # a quarter is half a second
KINDS = ("bend", "wheel", "pedal", "drums", "short")


def note(ev, t, length, ch, key, vel):
    ev.append((t, bytes([0x90 | ch, key, vel])))
    ev.append((t + max(1, length), bytes([0x80 | ch, key, 0])))


def programs(ev, table):
    for ch, prog in table.items():
        ev.append((0, bytes([0xC0 | ch, prog])))


def bend_piece(ev, rnd, ticks):
    programs(ev, {0: 48, 1: 81, 2: 27, 3: 33, 4: 65, 5: 40})
    step = Q // 16  # a bend message every 31 ms
    for ch in range(6):
        t = 0
        while t < ticks:
            length = rnd.choice((Q, 2 * Q, 4 * Q))
            key = rnd.randint(48, 76) - (24 if ch == 3 else 0)
            note(ev, t, length - 8, ch, key, rnd.randint(60, 110))
            t += length
        phase = rnd.random()
        for t in range(0, ticks, step):
            x = (t / (4 * Q) + phase) % 1.0
            tri = 1 - abs(2 * x - 1)  # up and down once a bar
            b = int(8192 + (tri * 2 - 1) * 8191 * (0.3 + 0.7 * (ch % 2)))
            ev.append((t, bytes([0xE0 | ch, b & 0x7f, b >> 7])))


def wheel_piece(ev, rnd, ticks):
    programs(ev, {0: 40, 1: 16, 2: 56, 3: 71, 4: 52, 5: 89})
    step = Q // 12
    for ch in range(6):
        t = 0
        while t < ticks:
            length = rnd.choice((2 * Q, 4 * Q))
            chord = [rnd.randint(50, 74) for _ in range(1 + ch % 3)]
            for k in chord:
                note(ev, t, length - 8, ch, k, rnd.randint(70, 110))
            for i in range(0, length - 8, step):  # key pressure on the chord's notes
                for k in chord:
                    ev.append((t + i, bytes([0xA0 | ch, k, (i * 3 + k) % 128])))
            t += length
        for t in range(0, ticks, step):
            x = (t / (8 * Q) + ch / 6) % 1.0
            ev.append((t, bytes([0xB0 | ch, 1, int(127 * (1 - abs(2 * x - 1)))])))
            ev.append((t + step // 2, bytes([0xD0 | ch, int(127 * x)])))


def pedal_piece(ev, rnd, ticks):
    programs(ev, {0: 0, 1: 4, 2: 46, 3: 11})
    scale = (0, 2, 4, 7, 9)
    for ch in range(4):
        for t in range(0, ticks, Q // 4 if ch < 2 else Q // 2):
            key = 36 + 12 * rnd.randint(1, 4) + rnd.choice(scale)
            note(ev, t, Q // 8, ch, key, rnd.randint(50, 115))
        for bar in range(0, ticks, 8 * Q):  # the pedal down for two bars, up between
            ev.append((bar + 2, bytes([0xB0 | ch, 64, 127])))
            ev.append((bar + 8 * Q - 30, bytes([0xB0 | ch, 64, 0])))


def drum_piece(ev, rnd, ticks):
    programs(ev, {0: 33})
    kit = (35, 36, 38, 40, 41, 43, 45, 47, 48, 50, 42, 44, 46, 49, 51, 52, 53, 55, 57, 59, 39, 54, 56, 69, 70, 75)
    for t in range(0, ticks, Q // 4):
        i = (t // (Q // 4)) % 16
        note(ev, t, 40, 9, 42 if i % 4 else 46, 60 + (i % 2) * 40)
        if i % 4 == 0:
            note(ev, t, 40, 9, 36, 115)
        if i % 8 == 4:
            note(ev, t, 40, 9, 38, 105)
        if rnd.random() < 0.6:
            note(ev, t + Q // 8, 30, 9, rnd.choice(kit), rnd.randint(40, 120))
        if i == 0 and (t // (4 * Q)) % 2 == 0:
            note(ev, t, 40, 9, 49, 110)
        if i % 2 == 0:
            note(ev, t, Q // 2 - 10, 0, 28 + rnd.choice((0, 0, 7, 12)), 100)
    for bar in range(3 * 4 * Q, ticks, 4 * 4 * Q):  # a fill of 32nds every fourth bar
        for k in range(16):
            note(ev, bar + k * Q // 8, 30, 9, (50, 48, 47, 45, 43, 41)[k % 6], 70 + 3 * k)


def short_piece(ev, rnd, ticks):
    programs(ev, {0: 0, 1: 6, 2: 13, 3: 24, 4: 45, 5: 73, 6: 105, 7: 115})
    for ch in range(8):
        t = ch * 7
        while t < ticks:
            note(ev, t, rnd.randint(8, 30), ch, rnd.randint(40, 96), rnd.randint(40, 120))
            t += rnd.choice((Q // 8, Q // 8, Q // 16, Q // 4))


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in KINDS:
        sys.exit("usage: gm-kinds.py {%s} OUT.mid [SECONDS]" % ",".join(KINDS))
    kind, out = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 40.0
    ticks = int(seconds * 2 * Q)
    rnd = random.Random(kind)
    ev = []
    globals()[kind + "_piece" if kind != "drums" else "drum_piece"](ev, rnd, ticks)
    # Stable order: at one tick, note-offs before note-ons, then as made.
    ev = sorted(enumerate(ev), key=lambda e: (e[1][0], (e[1][1][0] & 0xf0) != 0x80, e[0]))
    smf.write(out, [e for _, e in ev], Q, tail=Q, tempo=60000000 // TEMPO)


main()
