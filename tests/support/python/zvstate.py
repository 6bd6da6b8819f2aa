"""Reads the sampler's saved state (the plug-in's chunk image) for tests.

The image is a run of chunks: a four-character id, a little-endian u32 body
size, the body and a zero pad byte after an odd size. Documents are UTF-16
XML behind their file facts and path; wave references carry a "winf"
record. Everything is read with struct; nothing is trusted past the bytes
present.
"""
import struct
import xml.etree.ElementTree as ET

DOCUMENT_IDS = ("mtrx", "prgm", "perf", "bank")


class StateError(ValueError):
    pass


def chunks(data, where="state"):
    """(id, body) pairs of one level of chunks."""
    out = []
    pos = 0
    while pos < len(data):
        if pos + 8 > len(data):
            raise StateError("%s: truncated chunk header at %d" % (where, pos))
        cid = data[pos:pos + 4].decode("ascii", "replace")
        (size,) = struct.unpack_from("<I", data, pos + 4)
        body = data[pos + 8:pos + 8 + size]
        if len(body) != size:
            raise StateError("%s: chunk %r at %d runs past the end" % (where, cid, pos))
        out.append((cid, body))
        pos += 8 + size + (size & 1)
    return out


def text16(body, offset=0):
    """A zero-terminated UTF-16 text from offset; (text, offset after it)."""
    end = offset
    while end + 1 < len(body) and body[end:end + 2] != b"\0\0":
        end += 2
    text = body[offset:end].decode("utf-16-le")
    return text, min(end + 2, len(body))


def text8(body, offset=0):
    end = body.find(b"\0", offset)
    if end < 0:
        end = len(body)
    return body[offset:end].decode("utf-8", "replace"), end + 1


def wave_info(body, version):
    """The "winf" record as a dict; the older layout before version 907."""
    if version is not None and version >= 907:
        if len(body) < 100:
            raise StateError("winf: %d bytes, the record needs 100" % len(body))
        root, rate, start, end, crop_start, crop_end, tempo, fine, flags = struct.unpack_from(
            "<B3xIIIIIfbB2x", body, 0)
        (count,) = struct.unpack_from("<I", body, 96)
        loops_at = 100
    else:
        if len(body) < 32:
            raise StateError("winf: %d bytes, the old record needs 32" % len(body))
        root, rate, start, end, crop_start, crop_end, fine, flags, count = struct.unpack_from(
            "<B3xIIIIIbB2xI", body, 0)
        tempo = 0.0
        loops_at = 32
    if loops_at + 24 * count > len(body):
        raise StateError("winf: %d loops do not fit in %d bytes" % (count, len(body)))
    loops = []
    for i in range(count):
        s, e, mode, name = struct.unpack_from("<III10s2x", body, loops_at + 24 * i)
        loops.append({"start": s, "end": e, "mode": mode, "name": name.split(b"\0")[0].decode("latin-1")})
    return {"root": root, "rate": rate, "start": start, "end": end, "cropStart": crop_start,
            "cropEnd": crop_end, "tempo": tempo, "fine": fine, "flags": flags, "loops": loops}


def document(body):
    """A document record: file facts, path and the XML as an ElementTree element."""
    if len(body) < 16:
        raise StateError("document record of %d bytes" % len(body))
    time, size = struct.unpack_from("<QQ", body, 0)
    path, at = text16(body, 16)
    xml, _ = text16(body, at)
    return {"time": time, "size": size, "path": path, "text": xml, "root": ET.fromstring(xml)}


def read(data):
    """The whole state as a dict of its parts, in the order they were written."""
    state = {"order": [], "version": None, "id": None, "waves": [], "documents": [], "icons": [],
             "viewState": None}
    for cid, body in chunks(data):
        state["order"].append(cid)
        if cid == "vers":
            (state["version"],) = struct.unpack_from("<I", body, 0)
        elif cid == "zvid":
            state["id"], _ = text8(body)
        elif cid == "wref":
            wave = {"kind": "reference"}
            for sid, sub in chunks(body, "wref"):
                if sid == "winf":
                    wave["info"] = wave_info(sub, state["version"])
                elif sid == "path":
                    wave["path"], _ = text16(sub)
                elif sid == "bwvx":
                    (wave["index"],) = struct.unpack_from("<I", sub, 0)
                    wave["name"], _ = text8(sub, 4)
                elif sid == "bwav":
                    wave["name"], _ = text8(sub)
            state["waves"].append(wave)
        elif cid == "wave":
            wave = {"kind": "embedded"}
            pos = 0
            while pos + 8 <= len(body) and body[pos:pos + 4] != b"RIFF":
                sid = body[pos:pos + 4].decode("ascii", "replace")
                (size,) = struct.unpack_from("<I", body, pos + 4)
                sb = body[pos + 8:pos + 8 + size]
                if len(sb) != size:
                    raise StateError("wave: sub-chunk %r runs past the end" % sid)
                if sid == "wfip":
                    if size < 16:
                        raise StateError("wave: wfip of %d bytes" % size)
                    wave["time"], wave["frames"] = struct.unpack_from("<QQ", sb, 0)
                    wave["path"], _ = text16(sb, 16)
                elif sid == "path":
                    wave["file"], _ = text16(sb)
                pos += 8 + size + (size & 1)
            if body[pos:pos + 4] == b"RIFF":
                wave["wav"] = body[pos:]
            state["waves"].append(wave)
        elif cid in DOCUMENT_IDS:
            doc = document(body)
            doc["kind"] = cid
            state["documents"].append(doc)
        elif cid == "uist":
            state["viewState"] = chunks(body, "uist")
        elif cid == "icon":
            if len(body) < 8 or body[:4] != b"path":
                raise StateError("icon: no path sub-chunk")
            (size,) = struct.unpack_from("<I", body, 4)
            if 8 + size > len(body):
                raise StateError("icon: path runs past the end")
            path, _ = text16(body[8:8 + size])
            state["icons"].append({"path": path, "bytes": body[8 + size + (size & 1):]})
    return state


def read_file(path):
    with open(path, "rb") as f:
        return read(f.read())
