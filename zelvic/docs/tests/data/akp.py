"""Packs Akai program files for the importer's tests, field by field."""
import struct


def chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body)) + body + pad


def program(chunks, form=b"APRG", riff=b"RIFF"):
    body = form + b"".join(chunks)
    return riff + struct.pack("<I", len(body)) + body


def kloc(lo, hi, coarse=0, fine=0, choke=0):
    b = bytearray(16)
    b[4], b[5], b[6], b[7], b[14] = lo, hi, coarse & 0xFF, fine & 0xFF, choke
    return chunk(b"kloc", bytes(b))


def env(attack=0, decay1=0, decay2=0, release=0, level1=100, sustain=100, size=18):
    b = bytearray(size)
    b[1], b[2], b[3], b[4], b[6], b[7] = attack, decay1, decay2, release, level1, sustain
    return chunk(b"env ", bytes(b))


def filt(code, freq=100, res=0):
    b = bytearray(10)
    b[1], b[2], b[3] = code, freq, res
    return chunk(b"filt", bytes(b))


def zone(name, vel=(0, 127), keytrack=1, playback=4, pan=0, level=0, output=0, size=46):
    b = bytearray(size)
    n = name.encode()
    b[1] = len(n)
    b[2:2 + len(n)] = n
    b[34], b[35] = vel
    b[39] = pan & 0xFF
    b[40] = playback
    b[41] = output
    b[42] = level & 0xFF
    b[43] = keytrack
    b[44:46] = bytes([0x10, 0x27])[:max(0, size - 44)]  # velocity sensitivity 10000
    return chunk(b"zone", bytes(b))


def kgrp(*subs):
    return chunk(b"kgrp", b"".join(subs))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
