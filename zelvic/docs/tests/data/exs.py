"""Packs EXS instrument files for the importer's tests, field by field."""
import struct

MAGIC = 0x534F4254
MAGIC_FLAGGED = 0x534F424A


def chunk(kind, cid, name, body, little=True, flags=0, size_extra=0):
    e = "<" if little else ">"
    magic = MAGIC_FLAGGED if flags == 8 else MAGIC
    head = bytes([1 if little else 2, 1, 0, (flags << 4) | kind])
    head += struct.pack(e + "III", len(body) | size_extra, cid, 0) + struct.pack(e + "I", magic)
    head += name.encode()[:63].ljust(64, b"\0")
    return head + body


def zone(cid, name, sample, group, lo, hi, root=60, fine=0, coarse=0, flags=0, vel=(0, 127), loop=None,
         level=None, little=True):
    e = "<" if little else ">"
    b = bytearray(132 if level is not None else 96)
    b[0] = flags | (8 if vel != (0, 127) else 0)
    b[1] = root
    b[2] = fine & 0xFF
    b[6], b[7] = lo, hi
    b[9], b[10] = vel
    if loop:
        b[20:28] = struct.pack(e + "II", *loop)
        b[33] = 1
    b[80] = coarse & 0xFF
    b[88:96] = struct.pack(e + "II", group, sample)
    if level is not None:
        b[124:128] = struct.pack(e + "f", level)
    return chunk(1, cid, name, bytes(b), little)


def group(cid, name, pan=0, vel=(0, 127), keys=None, release=False, changes=(0, 0, 0, 0, 0, 0), little=True):
    e = "<" if little else ">"
    b = bytearray(100 if keys else 72)
    b[1] = pan & 0xFF
    b[5], b[6] = vel
    b[41] = changes[0] & 0xFF
    b[43] = changes[1] & 0xFF
    b[56:72] = struct.pack(e + "iiii", *changes[2:6] if len(changes) == 6 else (0, 0, 0, 0))
    if keys:
        b[73] = 1 if release else 0
        b[88], b[89] = keys
    return chunk(2, cid, name, bytes(b), little)


def sample(cid, name, folder, little=True):
    b = bytearray(336)
    b[80:80 + len(folder.encode())] = folder.encode()
    return chunk(3, cid, name, bytes(b), little)


def params(pairs, count=100, little=True):
    e = "<" if little else ">"
    ids = [0] * 100
    vals = [0] * 100
    for i, (pid, v) in enumerate(pairs):
        ids[i], vals[i] = pid, v
    return chunk(4, 0, "", struct.pack(e + "I", count) + bytes(ids) + struct.pack(e + "100h", *vals), little)


def instrument(little=True):
    return chunk(0, 0, "Inst", bytes(56), little)


def write(path, chunks):
    with open(path, "wb") as f:
        f.write(b"".join(chunks))
