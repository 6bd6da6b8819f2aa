#!/usr/bin/python3
"""Draws the test editor's bitmaps: each frame of a strip in a colour of its
own so that a test reads which frame was drawn from one pixel."""
import os
import sys

from PIL import Image, ImageDraw

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def frames(w, h, n, colours, key=None, mode="RGB"):
    img = Image.new("RGB", (w, h * n), key or (0, 0, 0))
    d = ImageDraw.Draw(img)
    for i in range(n):
        # A disc on the key colour: the corners stay transparent.
        d.ellipse([1, i * h + 1, w - 2, i * h + h - 2], fill=colours[i % len(colours)])
    return img.convert(mode) if mode != "RGB" else img


strip = [(40 * i, 255 - 40 * i, 100) for i in range(5)]
# 101: a knob of 5 frames of 20 x 20 on magenta, 24 bits.
frames(20, 20, 5, strip, key=(255, 0, 255)).save(os.path.join(out, "101_knob.bmp"))
# 102: an on/off button of 2 frames of 30 x 16, 8 bits with a palette.
b = Image.new("RGB", (30, 32))
ImageDraw.Draw(b).rectangle([0, 0, 29, 15], fill=(0, 0, 200))
ImageDraw.Draw(b).rectangle([0, 16, 29, 31], fill=(0, 200, 0))
b.convert("P", palette=Image.ADAPTIVE, colors=8).save(os.path.join(out, "102_button.bmp"))
# 103: the panel, 24 bits, a gradient.
p = Image.new("RGB", (160, 120))
for y in range(120):
    ImageDraw.Draw(p).line([0, y, 159, y], fill=(y, y, 60))
p.save(os.path.join(out, "103_panel.bmp"))
# 104: a slider handle 10 x 10 on red (the key colour).
h = Image.new("RGB", (10, 10), (255, 0, 0))
ImageDraw.Draw(h).rectangle([2, 0, 7, 9], fill=(250, 250, 250))
h.save(os.path.join(out, "104_handle.bmp"))
# 105: a meter, lit, 60 x 8 yellow.
Image.new("RGB", (60, 8), (255, 255, 0)).save(os.path.join(out, "105_meter.bmp"))
