#!/usr/bin/python3
"""Draws the 33 built-in program icons into resources/data/ as NAME.PNG.

Each is one 32 x 32 RGBA picture: a simple white-on-colour pictogram on a
rounded tile, drawn large and reduced for smooth edges. Run it again after
changing a drawing; its output is committed.

Usage: draw_icons.py [output folder]
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SIZE = 32
SCALE = 8
INK = (245, 245, 245, 255)
DARK = (30, 30, 34, 255)

NAMES = ("alto-saxophone audio-wave audio-wave2 bass-clef bass-drum bell-lyre boombox bugle clarnet cornet "
         "cymbals dj french-horn guitar harp herald-trumpet loudspeaker microphone music music-conductor "
         "music-record piano piccolo pipe-organ saxophone side-drum treble-clef trombone trumpet tuba violin "
         "volume-up xylophone").split()

# Tile colours by family: reeds, waves, clefs, drums, bells, brass, strings...
COLOURS = {
    "reed": (70, 120, 190), "wave": (40, 150, 150), "clef": (120, 90, 170), "drum": (190, 90, 60),
    "bell": (190, 150, 40), "brass": (200, 120, 30), "string": (150, 80, 60), "key": (80, 80, 90),
    "sound": (60, 140, 80),
}
FAMILY = {
    "alto-saxophone": "reed", "saxophone": "reed", "clarnet": "reed", "piccolo": "reed",
    "audio-wave": "wave", "audio-wave2": "wave", "music-record": "wave", "dj": "wave",
    "bass-clef": "clef", "treble-clef": "clef", "music": "clef", "music-conductor": "clef",
    "bass-drum": "drum", "side-drum": "drum", "cymbals": "drum",
    "bell-lyre": "bell", "xylophone": "bell",
    "bugle": "brass", "cornet": "brass", "french-horn": "brass", "herald-trumpet": "brass", "trombone": "brass",
    "trumpet": "brass", "tuba": "brass",
    "guitar": "string", "harp": "string", "violin": "string",
    "piano": "key", "pipe-organ": "key",
    "boombox": "sound", "loudspeaker": "sound", "microphone": "sound", "volume-up": "sound",
}


class Pen:
    def __init__(self, d):
        self.d = d

    @staticmethod
    def p(x, y):
        return (x * SCALE, y * SCALE)

    def line(self, pts, w=1.6, fill=INK):
        self.d.line([self.p(*q) for q in pts], fill=fill, width=int(w * SCALE), joint="curve")

    def rect(self, x0, y0, x1, y1, fill=INK, outline=None, w=1.2):
        self.d.rectangle([self.p(x0, y0), self.p(x1, y1)], fill=fill, outline=outline, width=int(w * SCALE))

    def ellipse(self, x0, y0, x1, y1, fill=INK, outline=None, w=1.4):
        self.d.ellipse([self.p(x0, y0), self.p(x1, y1)], fill=fill, outline=outline, width=int(w * SCALE))

    def poly(self, pts, fill=INK):
        self.d.polygon([self.p(*q) for q in pts], fill=fill)

    def note(self, x, y, stem=9):
        self.ellipse(x - 2.6, y - 1.9, x + 2.6, y + 1.9)
        self.line([(x + 2.2, y), (x + 2.2, y - stem)], 1.3)


def horn(pen, bell_x, length, y=16, flare=5, valves=0, coil=False):
    """A brass tube from the mouthpiece at the left to a bell at bell_x."""
    x0 = bell_x - length
    pen.line([(x0, y), (bell_x - 3, y)], 2)
    pen.poly([(bell_x - 4, y - 1.2), (bell_x + 1, y - flare), (bell_x + 1, y + flare), (bell_x - 4, y + 1.2)])
    for i in range(valves):
        vx = x0 + 6 + 3 * i
        pen.rect(vx, y - 5, vx + 1.6, y)
    if coil:
        pen.ellipse(x0 + 3, y - 2, bell_x - 5, y + 8, fill=None, outline=INK, w=1.4)


def wave(pen, cycles, amp, jagged=False):
    pts = []
    for i in range(0, 101):
        t = i / 100.0
        x = 5 + 22 * t
        s = math.sin(2 * math.pi * cycles * t)
        if jagged:
            s = 1 if s >= 0 else -1
        pts.append((x, 16 - amp * s * (0.4 + 0.6 * math.sin(math.pi * t))))
    pen.line(pts, 1.6)


def draw(name, pen):
    if name in ("alto-saxophone", "saxophone"):
        tilt = 3 if name == "alto-saxophone" else 0
        pen.line([(12 + tilt, 5), (12 + tilt, 20), (15, 25), (20, 25), (22, 20)], 2.4)
        pen.poly([(19, 21), (25, 14), (27, 17), (22, 23)])
        for y in (10, 13, 16):
            pen.ellipse(13.5 + tilt, y, 15.5 + tilt, y + 2)
        pen.line([(12 + tilt, 5), (9 + tilt, 4)], 1.4)
    elif name == "audio-wave":
        wave(pen, 3, 8)
    elif name == "audio-wave2":
        wave(pen, 4, 8, jagged=True)
    elif name == "bass-clef":
        pen.d.arc([pen.p(8, 8), pen.p(20, 20)], start=180, end=60, fill=INK, width=int(2.2 * SCALE))
        pen.line([(18.8, 17.5), (10, 26)], 2.2)
        pen.ellipse(7.5, 12, 11.5, 16)
        pen.ellipse(22, 10, 24.5, 12.5)
        pen.ellipse(22, 15, 24.5, 17.5)
    elif name == "bass-drum":
        pen.ellipse(6, 8, 26, 26, fill=None, outline=INK, w=2)
        pen.ellipse(11, 13, 21, 21, fill=None, outline=INK, w=1.2)
        pen.line([(24, 6), (18, 14)], 1.6)
        pen.ellipse(23, 4, 27, 8)
    elif name == "bell-lyre":
        pen.d.arc([pen.p(6, 4), pen.p(26, 22)], start=180, end=360, fill=INK, width=int(2 * SCALE))
        pen.line([(6, 13), (16, 28), (26, 13)], 2)
        for i, y in enumerate((10, 14, 18)):
            pen.line([(11 + i, y), (21 - i, y)], 1.4)
    elif name == "boombox":
        pen.rect(4, 11, 28, 25, fill=None, outline=INK, w=1.6)
        pen.line([(9, 11), (11, 7), (21, 7), (23, 11)], 1.4)
        pen.ellipse(6.5, 14.5, 13.5, 21.5)
        pen.ellipse(18.5, 14.5, 25.5, 21.5)
        pen.rect(14.5, 15, 17.5, 17)
    elif name == "bugle":
        horn(pen, 24, 18, y=14, flare=6, coil=True)
    elif name == "clarnet":
        pen.line([(16, 4), (16, 22)], 2.6)
        pen.poly([(13, 22), (19, 22), (21, 28), (11, 28)])
        for y in (8, 11, 14, 17):
            pen.ellipse(17.5, y, 19.5, y + 2)
    elif name == "cornet":
        horn(pen, 25, 17, flare=5, valves=3)
        pen.line([(10, 16), (10, 21), (21, 21), (21, 17)], 1.4)
    elif name == "cymbals":
        pen.poly([(4, 14), (16, 9), (28, 14), (16, 12)])
        pen.poly([(4, 20), (16, 15), (28, 20), (16, 18)])
        pen.line([(16, 9), (16, 27)], 1.6)
        pen.line([(11, 27), (21, 27)], 1.6)
    elif name == "dj":
        pen.ellipse(4, 6, 22, 24, fill=None, outline=INK, w=1.8)
        pen.ellipse(11, 13, 15, 17)
        pen.line([(27, 5), (27, 16), (19, 20)], 1.6)
        pen.rect(23, 22, 28, 27)
    elif name == "french-horn":
        pen.ellipse(5, 7, 23, 25, fill=None, outline=INK, w=2)
        pen.ellipse(10, 12, 18, 20, fill=None, outline=INK, w=1.2)
        pen.poly([(21, 18), (28, 12), (29, 24)])
    elif name == "guitar":
        pen.ellipse(6, 15, 18, 27)
        pen.ellipse(9, 10, 17, 19)
        pen.ellipse(10.5, 19.5, 13.5, 22.5, fill=DARK)
        pen.line([(13, 15), (25, 4)], 2)
        pen.rect(24, 3, 27, 6)
    elif name == "harp":
        pen.line([(8, 27), (8, 6), (14, 5), (24, 12), (26, 27), (8, 27)], 1.8)
        for x in (11, 14, 17, 20, 23):
            top = 6 + (x - 8) * 0.45
            pen.line([(x, top), (x, 27)], 0.8)
    elif name == "herald-trumpet":
        horn(pen, 26, 20, y=10, flare=4, valves=0)
        pen.poly([(9, 12), (22, 12), (20, 24), (15, 28), (11, 24)])
    elif name == "loudspeaker":
        pen.poly([(5, 12), (10, 12), (17, 6), (17, 26), (10, 20), (5, 20)])
        for r in (4, 8):
            pen.d.arc([pen.p(17 - r, 16 - r), pen.p(19 + r, 16 + r)], start=-50, end=50, fill=INK,
                      width=int(1.5 * SCALE))
    elif name == "microphone":
        pen.rect(12, 4, 20, 18, fill=INK)
        pen.ellipse(12, 1, 20, 9)
        pen.ellipse(12, 13, 20, 21)
        pen.d.arc([pen.p(9, 9), pen.p(23, 23)], start=0, end=180, fill=INK, width=int(1.5 * SCALE))
        pen.line([(16, 23), (16, 28)], 1.6)
        pen.line([(11, 28), (21, 28)], 1.6)
    elif name == "music":
        pen.note(10, 23, 14)
        pen.note(22, 20, 14)
        pen.poly([(12.2, 9), (24.2, 6), (24.2, 9), (12.2, 12)])
    elif name == "music-conductor":
        pen.line([(6, 26), (22, 8)], 1.4)
        pen.ellipse(20.5, 5, 24.5, 9)
        pen.note(12, 12, 7)
        pen.note(22, 24, 7)
    elif name == "music-record":
        pen.ellipse(4, 4, 28, 28, fill=None, outline=INK, w=1.8)
        pen.ellipse(9, 9, 23, 23, fill=None, outline=INK, w=0.8)
        pen.ellipse(13, 13, 19, 19)
        pen.ellipse(15, 15, 17, 17, fill=DARK)
    elif name == "piano":
        pen.rect(4, 8, 28, 25, fill=INK)
        for x in (8, 12, 16, 20, 24):
            pen.line([(x, 8), (x, 25)], 0.7, fill=DARK)
        for x in (7, 11, 19, 23):
            pen.rect(x, 8, x + 2, 18, fill=DARK)
    elif name == "piccolo":
        pen.line([(4, 21), (28, 11)], 2.2)
        for t in (0.45, 0.6, 0.75):
            x, y = 4 + 24 * t, 21 - 10 * t
            pen.ellipse(x - 1, y - 3.2, x + 1, y - 1.2)
    elif name == "pipe-organ":
        for i, h in enumerate((10, 14, 18, 14, 10)):
            x = 6 + 4.4 * i
            pen.rect(x, 24 - h, x + 3, 24)
        pen.rect(4, 24, 28, 28)
    elif name == "side-drum":
        pen.ellipse(6, 9, 26, 15, fill=None, outline=INK, w=1.6)
        pen.line([(6, 12), (6, 23)], 1.6)
        pen.line([(26, 12), (26, 23)], 1.6)
        pen.d.arc([pen.p(6, 17), pen.p(26, 28)], start=0, end=180, fill=INK, width=int(1.6 * SCALE))
        pen.line([(9, 15), (14, 22), (19, 15), (24, 22)], 1)
        pen.line([(10, 3), (16, 10)], 1.4)
        pen.line([(22, 3), (17, 10)], 1.4)
    elif name == "treble-clef":
        pts = []
        for i in range(0, 120):
            t = i / 119.0 * 3.2 * math.pi
            r = 6.5 - 1.6 * t / math.pi
            pts.append((16 + r * math.cos(t + math.pi), 19 + r * math.sin(t + math.pi) * 1.1))
        pen.line(pts, 1.8)
        pen.line([(16, 19), (18, 4), (14, 9), (16, 29)], 1.8)
        pen.ellipse(12, 26, 16, 30)
    elif name == "trombone":
        pen.line([(4, 12), (20, 12)], 1.6)
        pen.line([(6, 18), (24, 18)], 1.6)
        pen.line([(6, 12), (6, 18)], 1.6)
        pen.poly([(19, 11), (28, 6), (28, 18)])
        pen.line([(14, 12), (14, 18)], 1.2)
    elif name == "trumpet":
        horn(pen, 25, 20, y=14, flare=6, valves=3)
        pen.line([(10, 14), (10, 20), (20, 20), (20, 15)], 1.4)
    elif name == "tuba":
        pen.rect(10, 10, 17, 27, fill=None, outline=INK, w=1.8)
        pen.poly([(9, 10), (24, 4), (26, 7), (18, 12)])
        pen.ellipse(18, 3, 28, 9, fill=None, outline=INK, w=1.4)
        for y in (14, 17, 20):
            pen.rect(18, y, 22, y + 1.5)
    elif name == "violin":
        pen.ellipse(9, 15, 21, 27)
        pen.ellipse(10, 7, 20, 17)
        pen.rect(14, 3, 16, 12, fill=DARK)
        pen.line([(12.5, 17), (13.5, 21)], 0.8, fill=DARK)
        pen.line([(17.5, 17), (16.5, 21)], 0.8, fill=DARK)
        pen.line([(4, 28), (27, 10)], 1)
    elif name == "volume-up":
        pen.poly([(4, 12), (9, 12), (15, 7), (15, 25), (9, 20), (4, 20)])
        pen.line([(19, 16), (27, 16)], 2)
        pen.line([(23, 12), (23, 20)], 2)
    elif name == "xylophone":
        for i in range(6):
            x = 5 + 4 * i
            pen.rect(x, 8 + i, x + 2.6, 24 - i)
        pen.line([(4, 27), (14, 19)], 1.2)
        pen.ellipse(13, 17, 16, 20)
    else:
        raise KeyError(name)


def icon(name):
    big = Image.new("RGBA", (SIZE * SCALE, SIZE * SCALE), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    r, g, b = COLOURS[FAMILY[name]]
    d.rounded_rectangle([0, 0, SIZE * SCALE - 1, SIZE * SCALE - 1], radius=6 * SCALE, fill=(r, g, b, 255),
                        outline=(r // 2, g // 2, b // 2, 255), width=SCALE)
    draw(name, Pen(d))
    return big.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    dest = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    assert len(NAMES) == 33 and set(NAMES) == set(FAMILY)
    for name in NAMES:
        icon(name).save(os.path.join(dest, name.upper() + ".PNG"), optimize=True)
    print("wrote %d icons to %s" % (len(NAMES), os.path.normpath(dest)))


if __name__ == "__main__":
    main()
