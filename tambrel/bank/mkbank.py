#!/usr/bin/python3
"""Writes the default bank file from its text: mkbank.py TEXT OUT.fxb"""
import struct
import sys


def empty_program(name="<empty>"):
    values = [0.0] * 31
    for s in range(3):
        for k in range(3):
            values[6 + 3 * s + k] = 0.5
    return name, values


def parse(path):
    programs = []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        fields = [f.strip() for f in line.split("|")]
        name, values = empty_program(fields[0])
        if len(name.encode()) > 23 or len(fields) < 4:
            sys.exit("%s:%d: bad program line" % (path, number))
        for s, slot in enumerate(fields[1:4]):
            if slot == "-":
                continue
            parts = slot.split()
            if len(parts) != 5:
                sys.exit("%s:%d: slot %d needs type on p1 p2 p3" % (path, number, s + 1))
            t, on, p = int(parts[0]), float(parts[1]), [float(x) for x in parts[2:]]
            if not 0 <= t <= 33 or not all(0 <= x <= 1 for x in p + [on]):
                sys.exit("%s:%d: slot %d out of range" % (path, number, s + 1))
            values[s] = on
            values[3 + s] = t / 127.0
            values[6 + 3 * s:9 + 3 * s] = p
        for extra in fields[4:]:
            if extra == "wet":
                values[16] = 1.0
            else:
                values[15] = float(extra)
        programs.append((name, values))
    if len(programs) > 128:
        sys.exit("%s: more than 128 programs" % path)
    return programs


def main():
    programs = parse(sys.argv[1])
    programs += [empty_program() for _ in range(128 - len(programs))]
    chunk = b"".join(struct.pack("<24s31f", n.encode(), *v) + bytes(52 * 12) for n, v in programs)
    body = struct.pack(">4si4si4siii", b"CcnK", 0, b"FBCh", 1, b"QVF1", 1, 128, 0)
    body += bytes(124) + struct.pack(">i", len(chunk)) + chunk
    body = body[:4] + struct.pack(">i", len(body) - 8) + body[8:]
    with open(sys.argv[2], "wb") as f:
        f.write(body)


main()
