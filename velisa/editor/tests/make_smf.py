#!/usr/bin/python3
"""Writes the Standard MIDI File and pattern fixtures of the pattern tests
byte by byte into the folder given: 96 ticks per quarter, so a sixteenth
step is 24 ticks."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import smf  # noqa: E402

STEP = 24


def track(events):
    """events: (tick, bytes) in order; deltas are made from the ticks."""
    body = smf.track(events)
    return b"MTrk" + struct.pack(">I", len(body)) + body


def header(tracks, division=96, extra=b""):
    body = struct.pack(">HHH", 1 if tracks > 1 else 0, tracks, division) + extra
    return b"MThd" + struct.pack(">I", len(body)) + body


def on(ch, key, vel):
    return [0x90 | ch, key, vel]


def off(ch, key):
    return [0x80 | ch, key, 64]


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    # A note from tick 96 (step 4) to step 7; a second one ended by a note on
    # of velocity 0 under running status; a tempo meta event and a sysex
    # between them; a controller and a program change to skip.
    write(folder, "held.mid", header(1) + track([
        (0, [0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20]),
        (0, [0xF0, 0x03, 0x7E, 0x7F, 0xF7]),
        (0, [0xB0, 7, 100]),
        (0, [0xC0, 5]),
        (4 * STEP, on(0, 60, 127)),
        (7 * STEP, off(0, 60)),
        (10 * STEP, on(0, 62, 64)),
        (12 * STEP, [62, 0]),
    ]))
    # Two notes on one step: the first wins, the other's off changes nothing.
    write(folder, "two.mid", header(1) + track([
        (0, on(0, 64, 100)),
        (0, on(0, 67, 50)),
        (2 * STEP, off(0, 67)),
        (3 * STEP, off(0, 64)),
    ]))
    # The last counted note on step 20; steps from 64 on are ignored.
    write(folder, "late.mid", header(1) + track([
        (20 * STEP, on(0, 50, 127)),
        (21 * STEP, off(0, 50)),
        (64 * STEP, on(0, 52, 127)),
        (70 * STEP, off(0, 52)),
    ]))
    # Channels 0, 1 and 6 on two tracks: lanes 0, 1 and 1 (6 mod 5).
    write(folder, "channels.mid", header(2) + track([
        (0, on(0, 48, 127)),
        (STEP, off(0, 48)),
        (2 * STEP, on(1, 72, 127)),
        (3 * STEP, off(1, 72)),
    ]) + track([
        (5 * STEP, on(6, 70, 127)),
        (6 * STEP, off(6, 70)),
    ]))
    # Damaged files. A header longer than 6 bytes, whose extra bytes look
    # like a division of 1, is read for its first 6 only.
    write(folder, "longheader.mid", header(1, extra=b"\x00\x01\x00\x01") + track([
        (4 * STEP, on(0, 60, 127)),
        (5 * STEP, off(0, 60)),
    ]))
    # A data byte before any status, then a good note.
    write(folder, "nostatus.mid", header(1) + track([
        (0, [0x40]),
        (STEP, on(0, 60, 127)),
        (2 * STEP, off(0, 60)),
    ]))
    # A track whose length runs past the file.
    good = track([(STEP, on(0, 60, 127)), (2 * STEP, off(0, 60))])
    write(folder, "pastend.mid", header(1) + good + b"MTrk" + struct.pack(">I", 1000) + b"\x00\x90\x40")
    # An event cut by its chunk's end: the note on lacks its velocity.
    body = smf.vlq(0) + bytes(on(0, 60, 127)) + smf.vlq(STEP) + bytes([0x90, 62])
    write(folder, "cutevent.mid", header(1) + b"MTrk" + struct.pack(">I", len(body)) + body)
    # A pattern written on a machine of the other byte order.
    values = [(i % 101) / 100.0 for i in range(661)]
    write(folder, "bigendian.ptn", b"B" + b"".join(struct.pack(">f", v) for v in values))
    write(folder, "short.ptn", b"L" + b"".join(struct.pack("<f", v) for v in values[:660]))
    write(folder, "long.lan", b"L" + b"".join(struct.pack("<f", v) for v in values[:131]))


if __name__ == "__main__":
    main(sys.argv[1])
