#!/usr/bin/python3
"""Draws the synthesizer editor's bitmaps from bitmaps.csv into a folder
(default: bmp/ beside this script) as <id>_<name>.bmp: 8 bits with a
palette, or 24 bits where the table says so. Pure red (255, 0, 0) is the
key colour of the bitmaps marked transparent."""
import csv
import math
import os
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
KEY = (255, 0, 0)

# The palette of the art: slate panels, pale labels, a teal accent lit amber.
PANEL_TOP = (52, 60, 88)
PANEL_BOTTOM = (28, 32, 52)
GROOVE = (18, 20, 34)
EDGE = (92, 104, 140)
FACE = (70, 78, 108)
FACE_DOWN = (46, 52, 76)
LIT = (250, 178, 60)
LIT_DIM = (130, 92, 40)
TEAL = (60, 170, 180)
PALE = (210, 210, 230)
IVORY = (236, 232, 220)
IVORY_DOWN = (186, 182, 170)
EBONY = (24, 24, 30)
EBONY_DOWN = (70, 70, 84)


def table(path=os.path.join(HERE, "bitmaps.csv")):
    rows = []
    with open(path, newline="") as f:
        for r in csv.reader(line for line in f if not line.startswith("#")):
            i, name, w, h, frames, layout, bits, transparent = r
            rows.append(dict(id=int(i), name=name, w=int(w), h=int(h), frames=int(frames), layout=layout,
                             bits=int(bits), transparent=transparent == "1"))
    return rows


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def background(e):
    w, h = e["w"], e["h"]
    img = Image.new("RGB", (w, h))
    d = ImageDraw.Draw(img)
    # A gradient in 24 bands, so an 8-bit palette holds it exactly.
    for y in range(h):
        d.line([0, y, w - 1, y], fill=mix(PANEL_TOP, PANEL_BOTTOM, (y * 24 // h) / 23))
    d.rectangle([0, 0, w - 1, h - 1], outline=EDGE)
    d.rectangle([3, 3, w - 4, h - 4], outline=GROOVE)
    # Groove lines every 26 rows: the rows of the strips and lists.
    for y in range(26, h - 8, 26):
        d.line([8, y, w - 9, y], fill=mix(GROOVE, PANEL_BOTTOM, 0.5))
    d.text((10, 6), e["name"].replace("_", " ").upper(), fill=PALE)
    if e["bits"] == 24:
        # The setup page: a smooth diagonal sheen only 24 bits can hold.
        for x in range(0, w, 2):
            d.line([x, h - 12, x, h - 6], fill=(40 + x * 200 // w, 60, 180 - x * 120 // w))
    return img


def button(e):
    w, fh, n = e["w"], e["h"] // e["frames"], e["frames"]
    img = Image.new("RGB", (w, e["h"]), KEY if e["transparent"] else GROOVE)
    d = ImageDraw.Draw(img)
    name = e["name"]
    for f in range(n):
        top = f * fh
        # Four frames: off, off pressed, on pressed, on.
        on = f >= n // 2
        pressed = n == 4 and f in (1, 2)
        face = FACE_DOWN if pressed else FACE
        if name.startswith("key_"):
            black = name == "key_black"
            colour = (EBONY_DOWN if f else EBONY) if black else (IVORY_DOWN if f else IVORY)
            d.rectangle([0, top, w - 1, top + fh - 1], fill=colour)
            d.line([w - 1, top, w - 1, top + fh - 1], fill=(90, 90, 100))
            if "lower" in name:
                d.line([0, top + fh - 1, w - 1, top + fh - 1], fill=(90, 90, 100))
            continue
        if w <= 12 and fh <= 12 or name in ("activity", "clip", "drum_light"):
            # A lamp.
            d.ellipse([0, top, w - 1, top + fh - 1], fill=LIT if on else LIT_DIM if pressed else GROOVE,
                      outline=EDGE)
            continue
        d.rectangle([0, top, w - 1, top + fh - 1], fill=face, outline=EDGE)
        d.line([1, top + fh - 2, w - 2, top + fh - 2], fill=GROOVE)
        if name.startswith("arrow"):
            mid = top + fh // 2
            pts = [(w - 2, top + 1), (1, mid), (w - 2, top + fh - 2)] if name.endswith("left") else \
                  [(1, top + 1), (w - 2, mid), (1, top + fh - 2)]
            d.polygon(pts, fill=LIT if on else PALE)
            continue
        # A lamp strip at the left, lit when on.
        if w >= 16:
            d.rectangle([2, top + 2, 4, top + fh - 4], fill=LIT if on else GROOVE)
        if w >= 30 and fh >= 10:
            label = name.replace("_", " ").upper()[: max(1, (w - 8) // 6)]
            d.text((7, top + (fh - 11) // 2), label, fill=LIT if on else PALE)
        elif fh >= 8:
            d.rectangle([w // 2 - 1, top + fh // 2 - 1, w // 2 + 1, top + fh // 2 + 1],
                        fill=LIT if on else PALE)
    return img


def knob(e):
    w = e["w"]
    n = e["frames"]
    img = Image.new("RGB", (w, e["h"]), KEY)
    d = ImageDraw.Draw(img)
    r = w / 2 - 1
    for f in range(n):
        cx, cy = w / 2 - 0.5, f * w + w / 2 - 0.5
        d.ellipse([1, f * w + 1, w - 2, f * w + w - 2], fill=FACE, outline=EDGE)
        d.ellipse([4, f * w + 4, w - 5, f * w + w - 5], fill=FACE_DOWN)
        # From seven to five o'clock over the frames.
        a = math.radians(-225 + 270 * f / (n - 1))
        x, y = cx + math.cos(a) * (r - 2), cy + math.sin(a) * (r - 2)
        d.line([cx, cy, x, y], fill=LIT, width=2)
    return img


def meter(e):
    w, h = e["w"], e["h"] // 2
    img = Image.new("RGB", (w, e["h"]), GROOVE)
    d = ImageDraw.Draw(img)
    for x in range(0, w):
        t = x / max(1, w - 1)
        lit = mix((40, 200, 90), LIT, min(1, t / 0.8)) if t < 0.8 else mix(LIT, (240, 60, 40), (t - 0.8) / 0.2)
        # Segments of three pixels with a gap.
        if x % 3 == 2:
            continue
        d.line([x, 0, x, h - 1], fill=mix(GROOVE, lit, 0.25))
        d.line([x, h, x, 2 * h - 1], fill=lit)
    return img


def htrack(e):
    w, h = e["w"], e["h"] // 2
    img = Image.new("RGB", (w, e["h"]), PANEL_BOTTOM)
    d = ImageDraw.Draw(img)
    mid = h // 2
    for row, colour in ((0, GROOVE), (1, TEAL)):
        top = row * h
        d.rectangle([0, top + mid - 2, w - 1, top + mid + 1], fill=colour, outline=EDGE)
    return img


def vtrack(e):
    w, h = e["w"] // 2, e["h"]
    img = Image.new("RGB", (e["w"], h), PANEL_BOTTOM)
    d = ImageDraw.Draw(img)
    mid = w // 2
    for col, colour in ((0, GROOVE), (1, TEAL)):
        left = col * w
        d.rectangle([left + mid - 2, 0, left + mid + 1, h - 1], fill=colour, outline=EDGE)
    return img


def handle(e):
    w, h = e["w"], e["h"]
    img = Image.new("RGB", (w, h), EDGE)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, w - 1, h - 1], fill=PALE, outline=GROOVE)
    if w <= h:
        d.line([w // 2, 1, w // 2, h - 2], fill=LIT)
    else:
        d.line([1, h // 2, w - 2, h // 2], fill=LIT)
    return img


def field(e):
    w, h = e["w"], e["h"]
    # Labels draw their frame opaque: no key colour, a full inset panel.
    img = Image.new("RGB", (w, h), (160, 160, 186))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 1, w - 1, h - 1], fill=(200, 200, 222))
    d.line([0, h - 1, w - 1, h - 1], fill=(226, 226, 240))
    return img


def graph(e):
    w, h = e["w"], e["h"]
    img = Image.new("RGB", (w, h), GROOVE)
    d = ImageDraw.Draw(img)
    for x in range(0, w, 10):
        d.line([x, 0, x, h - 1], fill=(30, 36, 56))
    for y in range(0, h, 10):
        d.line([0, y, w - 1, y], fill=(30, 36, 56))
    d.rectangle([0, 0, w - 1, h - 1], outline=EDGE)
    return img


def timeknob(e):
    w, h = e["w"], e["h"]
    # Slider handles are drawn opaque: the diamond sits on the graph's colour.
    img = Image.new("RGB", (w, h), GROOVE)
    d = ImageDraw.Draw(img)
    d.polygon([(w // 2, 0), (w - 1, h // 2), (w // 2, h - 1), (0, h // 2)], fill=LIT, outline=PALE)
    return img


DRAW = dict(plain=background, frames=button, knob=knob, meter=meter, htrack=htrack, vtrack=vtrack,
            handle=handle, field=field, graph=graph, timeknob=timeknob)


def palettised(img):
    """An 8-bit image with the exact colours of img (at most 256)."""
    colours = img.getcolors(256)
    if colours is None:
        raise SystemExit("more than 256 colours in an 8-bit bitmap")
    pal = [c for _, c in colours]
    index = {c: i for i, c in enumerate(pal)}
    p = Image.new("P", img.size)
    flat = [v for c in pal for v in c]
    p.putpalette(flat + [0] * (768 - len(flat)))
    p.putdata([index[c] for c in img.getdata()])
    return p


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "bmp")
    os.makedirs(out, exist_ok=True)
    for e in table():
        img = DRAW[e["layout"]](e)
        assert img.size == (e["w"], e["h"]), e
        if e["bits"] == 8:
            img = palettised(img)
        img.save(os.path.join(out, f"{e['id']}_{e['name']}.bmp"))


if __name__ == "__main__":
    main()
