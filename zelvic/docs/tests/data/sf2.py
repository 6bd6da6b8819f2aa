"""Writes small SoundFont 2 files for the importer's tests, field by field.

Samples: dicts with name, data (list of ints), rate, pitch, corr, link, type,
loop (start, end relative to the sample) and optional raw start/end overrides.
Instruments: (name, [zone, ...]); presets: (name, preset, bank, [zone, ...]);
a zone is a list of (generator, amount) with ranges as (lo, hi) tuples.
"""
import struct


def chunk(cid, body):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body)) + body + pad


def lst(kind, body):
    return b"LIST" + struct.pack("<I", len(body) + 4) + kind + body


def name20(n):
    b = n.encode("latin-1") if isinstance(n, str) else n
    return b[:20].ljust(20, b"\0")


def gens(zone):
    out = b""
    for g, a in zone:
        if isinstance(a, tuple):
            out += struct.pack("<HBB", g, a[0], a[1])
        else:
            out += struct.pack("<Hh", g, a)
    return out


def build(samples, instruments, presets, skip=(), sizes=None, extra_pdta=b"", sdta=None):
    sizes = sizes or {}
    data = b""
    shdr = b""
    pos = 0
    for s in samples:
        d = s.get("data", [0] * 32)
        start = s.get("start", pos)
        end = s.get("end", pos + len(d))
        ls, le = s.get("loop", (0, 0))
        shdr += name20(s["name"]) + struct.pack(
            "<IIIIIBbHH", start, end, pos + ls, pos + le, s.get("rate", 44100), s.get("pitch", 60),
            s.get("corr", 0), s.get("link", 0), s.get("type", 1))
        data += struct.pack("<%dh" % len(d), *d) + b"\0" * 92
        pos += len(d) + 46
    shdr += name20("EOS") + b"\0" * 26

    inst = ibag = igen = b""
    nb = ng = 0
    for name, zones in instruments:
        inst += name20(name) + struct.pack("<H", nb)
        for z in zones:
            ibag += struct.pack("<HH", ng, 0)
            igen += gens(z)
            ng += len(z)
            nb += 1
    inst += name20("EOI") + struct.pack("<H", nb)
    ibag += struct.pack("<HH", ng, 0)
    igen += b"\0" * 4

    phdr = pbag = pgen = b""
    nb = ng = 0
    for name, preset, bank, zones in presets:
        phdr += name20(name) + struct.pack("<HHHIII", preset, bank, nb, 0, 0, 0)
        for z in zones:
            pbag += struct.pack("<HH", ng, 0)
            pgen += gens(z)
            ng += len(z)
            nb += 1
    phdr += name20("EOP") + struct.pack("<HHHIII", 0, 0, nb, 0, 0, 0)
    pbag += struct.pack("<HH", ng, 0)
    pgen += b"\0" * 4

    tables = [(b"phdr", phdr), (b"pbag", pbag), (b"pmod", b"\0" * 10), (b"pgen", pgen), (b"inst", inst),
              (b"ibag", ibag), (b"imod", b"\0" * 10), (b"igen", igen), (b"shdr", shdr)]
    pdta = b""
    for cid, body in tables:
        if cid.decode() in skip:
            continue
        if cid.decode() in sizes:
            body = body[:sizes[cid.decode()]]
        pdta += chunk(cid, body)
    pdta += extra_pdta
    info = lst(b"INFO", chunk(b"ifil", struct.pack("<HH", 2, 1)) + chunk(b"INAM", b"Test\0\0"))
    sd = lst(b"sdta", chunk(b"smpl", data)) if sdta is None else sdta
    body = b"sfbk" + info + sd + lst(b"pdta", pdta)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def write(path, *a, **k):
    with open(path, "wb") as f:
        f.write(build(*a, **k))
