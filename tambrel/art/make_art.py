#!/usr/bin/python3
"""Draws the multi-effect panel's bitmaps: the panel, the kick buttons, the
slot switches, the knob strip, the slot lamps and the LEDs, each an 8-bit
paletted BMP named <id>_<name>.bmp in the folder given."""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "bmp")
os.makedirs(out, exist_ok=True)
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

BACK = (52, 14, 10)
EDGE = (96, 34, 24)
ACCENT = (255, 90, 55)
DIM = (150, 60, 40)
MAGENTA = (255, 0, 255)


def font(size):
    try:
        return ImageFont.truetype(FONT, size)
    except OSError:
        return ImageFont.load_default()


def save(img, name):
    # Exact colours: the strip's magenta key must survive the palette.
    img.convert("P", palette=Image.ADAPTIVE, colors=256, dither=Image.Dither.NONE).save(os.path.join(out, name))


def panel():
    w, h = 745, 75
    img = Image.new("RGB", (w, h), BACK)
    d = ImageDraw.Draw(img)
    for y in range(h):
        c = int(10 * y / h)
        d.line([0, y, w, y], fill=(BACK[0] + c, BACK[1] + c // 2, BACK[2]))
    d.rectangle([0, 0, w - 1, h - 1], outline=EDGE)
    # The menu area and the product name beside the meters.
    d.rectangle([1, 1, 54, 11], fill=(80, 22, 14))
    d.text((5, 1), "MENU", fill=ACCENT, font=font(8))
    d.text((62, 1), "TAMBREL", fill=ACCENT, font=font(10))
    d.text((8, 27), "IN", fill=DIM, font=font(7))
    d.text((4, 40), "OUT", fill=DIM, font=font(7))
    d.rectangle([24, 26, 116, 49], outline=EDGE, fill=(30, 6, 4))
    for i in range(11):
        d.line([29 + 8 * i, 36, 29 + 8 * i, 39], fill=EDGE)
    d.rectangle([128, 18, 242, 68], outline=EDGE)
    for s in range(3):
        x0 = 289 + 155 * s
        d.rectangle([x0 - 6, 2, x0 + 146, 72], outline=EDGE, fill=(44, 10, 7))
        d.text((x0 - 3, 56), str(s + 1), fill=DIM, font=font(9))
        for k in range(3):
            cx, cy = x0 + 23 + 45 * k, 37
            d.ellipse([cx - 15, cy - 15, cx + 15, cy + 15], outline=EDGE)
    # Routing arrows between the lamps.
    for s in range(3):
        d.line([260, 26 + 20 * s, 260, 31 + 20 * s], fill=DIM)
    save(img, "10001_panel.bmp")


def kick(ident, w, h, frames, label, lit=False):
    fh = h // frames
    img = Image.new("RGB", (w, h), BACK)
    d = ImageDraw.Draw(img)
    # Two states in the first frames; the rest of the strip repeats the last.
    # A lit button (on and off, not pressed and released) shows "on" as the
    # slot switches do: the accent behind dark text.
    for i in range(frames):
        pressed = i % 2 == 1
        top = i * fh
        if lit:
            fill, text = (ACCENT, (40, 8, 4)) if pressed else ((78, 22, 14), ACCENT)
        else:
            fill, text = ((120, 36, 22), (255, 200, 170)) if pressed else ((78, 22, 14), ACCENT)
        d.rectangle([0, top, w - 1, top + fh - 1], fill=fill, outline=EDGE)
        tw = d.textlength(label, font=font(8))
        d.text(((w - tw) / 2, top + (fh - 9) / 2), label, fill=text, font=font(8))
    save(img, f"{ident}_kick.bmp")


def onoff(ident):
    w, fh, n = 27, 17, 4
    img = Image.new("RGB", (w, fh * n), BACK)
    d = ImageDraw.Draw(img)
    # off, off pressed, on pressed, on
    looks = [((60, 16, 10), DIM), ((90, 26, 16), DIM), ((170, 60, 36), (255, 220, 200)), (ACCENT, (255, 240, 230))]
    for i, (fill, text) in enumerate(looks):
        t = i * fh
        d.rounded_rectangle([1, t + 1, w - 2, t + fh - 2], radius=3, fill=fill, outline=EDGE)
        d.text((6, t + 3), "ON" if i >= 2 else "OFF", fill=text, font=font(7))
    save(img, f"{ident}_onoff.bmp")


def knob():
    s, n = 25, 57
    img = Image.new("RGB", (s, s * n), MAGENTA)
    d = ImageDraw.Draw(img)
    for i in range(n):
        t = i * s
        d.ellipse([1, t + 1, s - 2, t + s - 2], fill=(70, 20, 14), outline=(140, 48, 30))
        a = math.radians(-135 + 270 * i / (n - 1))
        cx, cy = s / 2 - 0.5, t + s / 2 - 0.5
        d.line([cx + 3 * math.sin(a), cy - 3 * math.cos(a), cx + 10 * math.sin(a), cy - 10 * math.cos(a)],
               fill=ACCENT, width=2)
    save(img, "10031_knob.bmp")


def lamp(ident):
    w, fh = 30, 15
    img = Image.new("RGB", (w, fh * 2), BACK)
    d = ImageDraw.Draw(img)
    for i, c in enumerate([(70, 20, 14), ACCENT]):
        t = i * fh
        d.polygon([(3, t + 3), (w - 8, t + 3), (w - 2, t + fh // 2), (w - 8, t + fh - 4), (3, t + fh - 4)], fill=c,
                  outline=EDGE)
    save(img, f"{ident}_routing.bmp")


def led(ident, colour):
    w, fh = 5, 5
    img = Image.new("RGB", (w, fh * 5), (30, 6, 4))
    d = ImageDraw.Draw(img)
    for i in range(5):
        f = 0.15 + 0.85 * i / 4
        c = tuple(int(v * f) for v in colour)
        d.rectangle([0, i * fh, w - 1, i * fh + fh - 1], fill=c)
    save(img, f"{ident}_led.bmp")


panel()
kick(10011, 33, 36, 2, "LIST")
kick(10012, 34, 36, 2, "SAVE")
kick(10013, 16, 36, 2, "<")
kick(10014, 16, 36, 2, ">")
kick(10015, 42, 18, 2, "WET", lit=True)
for ident in (10021, 10022, 10023):
    onoff(ident)
knob()
for ident in (10041, 10042, 10043):
    lamp(ident)
for ident, c in zip((10051, 10052, 10053, 10054), [(60, 255, 60), (255, 220, 40), (255, 140, 20), (255, 30, 20)]):
    led(ident, c)
