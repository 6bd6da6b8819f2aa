#!/usr/bin/python3
"""The checked-in editor bitmaps against the table they are drawn from:
every id present once, sizes and classes as ImageMagick reads them, the
bits per pixel of the file header, frame layouts, the key colour only in
the bitmaps marked transparent, and the files what the script draws now."""
import filecmp
import os
import struct
import subprocess
import sys
import tempfile

ART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art")
sys.path.insert(0, ART)
import make_art  # noqa: E402

failures = []


def fail(msg):
    failures.append(msg)


rows = make_art.table()
ids = [r["id"] for r in rows]
expected_ids = ([10001 + i for i in range(8)] + [10101 + i for i in range(94)] + [10201, 10202] +
                [10301, 10302, 10303] + [10401 + i for i in range(5)] + [10411 + i for i in range(4)] +
                [10421 + i for i in range(4)] + [10431 + i for i in range(4)] + [10441 + i for i in range(4)] +
                [10501 + i for i in range(18)])
if sorted(ids) != sorted(expected_ids) or len(ids) != 146:
    fail(f"ids: {len(ids)} rows, not the 146 of the editor")
keyed = set(range(10101, 10195)) | {10301, 10302, 10303} | set(range(10501, 10519))

bmp = os.path.join(ART, "bmp")
files = {int(f.split("_", 1)[0]): os.path.join(bmp, f) for f in os.listdir(bmp)}
if sorted(files) != sorted(ids):
    fail("bmp/ holds other files than the table names")

paths = [files[r["id"]] for r in rows if r["id"] in files]
out = subprocess.run(["identify", "-format", "%f|%w|%h|%r|%k\n"] + paths, capture_output=True, text=True,
                     check=True).stdout.split("\n")
facts = {}
for line in out:
    if line.strip():
        name, w, h, cls, colours = line.split("|")
        facts[int(name.split("_", 1)[0])] = (int(w), int(h), cls, int(colours))

for r in rows:
    i = r["id"]
    if i not in facts:
        fail(f"{i}: no file")
        continue
    w, h, cls, _ = facts[i]
    if (w, h) != (r["w"], r["h"]):
        fail(f"{i}: {w} x {h}, table {r['w']} x {r['h']}")
    with open(files[i], "rb") as f:
        head = f.read(30)
    bits = struct.unpack_from("<H", head, 28)[0]
    if bits != r["bits"] or (bits == 24) != (i == 10008):
        fail(f"{i}: {bits} bits per pixel")
    if ("PseudoClass" in cls) != (bits == 8):
        fail(f"{i}: class {cls} at {bits} bits")
    if r["transparent"] != (i in keyed):
        fail(f"{i}: transparency mark")
    layout, n = r["layout"], r["frames"]
    if layout in ("frames", "knob", "meter", "htrack") and h % n:
        fail(f"{i}: {h} rows do not hold {n} frames")
    if layout == "vtrack" and w % 2:
        fail(f"{i}: {w} columns do not hold two tracks")
    if layout == "knob" and (n != 57 or h != w * 57):
        fail(f"{i}: not 57 square frames")

sizes = {10001: (157, 446), 10002: (745, 149), 10301: (25, 25 * 57), 10302: (25, 25 * 57), 10303: (21, 21 * 57)}
sizes.update({i: (588, 446) for i in range(10003, 10009)})
for i, s in sizes.items():
    if i in facts and facts[i][:2] != s:
        fail(f"{i}: {facts[i][:2]}, the editor needs {s}")

# The key colour: only in the bitmaps marked transparent, and round every
# knob, which is drawn transparently.
for r in rows:
    i = r["id"]
    if i not in files:
        continue
    red = subprocess.run(["convert", files[i], "-fill", "black", "+opaque", "rgb(255,0,0)", "-format",
                          "%[fx:maxima.r]", "info:"], capture_output=True, text=True, check=True).stdout.strip()
    has_key = red not in ("0", "")
    if has_key and i not in keyed:
        fail(f"{i}: the key colour in a bitmap drawn opaque")
    if r["layout"] == "knob" and not has_key:
        fail(f"{i}: a knob without key-coloured corners")

with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["/usr/bin/python3", os.path.join(ART, "make_art.py"), tmp], check=True)
    for r in rows:
        name = f"{r['id']}_{r['name']}.bmp"
        if not filecmp.cmp(os.path.join(tmp, name), os.path.join(bmp, name), shallow=False):
            fail(f"{name}: differs from what make_art.py draws: run it again")

for f in failures:
    print(f)
print(f"{len(rows)} bitmaps, {len(failures)} failures")
sys.exit(1 if failures else 0)
