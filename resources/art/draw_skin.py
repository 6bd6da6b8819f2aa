#!/usr/bin/python3
"""Draws the images of the built-in skin into resources/data/ as NAME.PNG.

Run it again after changing a drawing; its output is committed. Every image
is a strip of frames stacked from top to bottom, so its height is the frame
height times the frame count. Nine-part images are larger than the insets the
skin cuts them with. A knob strip has 31 frames: frame i shows the pointer at
the angle of the value i/30, 135 degrees clockwise from 3 o'clock for 0 and a
270 degree sweep to 1.

Usage: draw_skin.py [output folder]
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

SCALE = 4  # drawn large, then reduced: smooth edges
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

BLUE = (122, 189, 255)
LIGHT = (200, 200, 200)
DARK = (35, 35, 35)
PANEL = (62, 62, 66)

KNOB_FRAMES = 31
START = 135.0  # degrees, clockwise from 3 o'clock (screen y down)
SWEEP = 270.0


def knob_angle(i, frames=KNOB_FRAMES):
    return START + SWEEP * i / (frames - 1)


class Canvas:
    """One frame, drawn at SCALE times its size."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SCALE, h * SCALE), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)

    def s(self, *v):
        return [x * SCALE for x in v]

    def rect(self, x0, y0, x1, y1, fill=None, outline=None, width=1, radius=0):
        self.d.rounded_rectangle(self.s(x0, y0, x1, y1), radius=radius * SCALE, fill=fill, outline=outline,
                                 width=max(1, int(width * SCALE)))

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=1):
        self.d.ellipse(self.s(x0, y0, x1, y1), fill=fill, outline=outline, width=max(1, int(width * SCALE)))

    def line(self, pts, fill, width=1.5):
        self.d.line([(x * SCALE, y * SCALE) for x, y in pts], fill=fill, width=max(1, int(width * SCALE)),
                    joint="curve")

    def poly(self, pts, fill):
        self.d.polygon([(x * SCALE, y * SCALE) for x, y in pts], fill=fill)

    def text(self, cx, cy, s, size, fill):
        font = ImageFont.truetype(FONT, int(size * SCALE))
        self.d.text((cx * SCALE, cy * SCALE), s, font=font, fill=fill, anchor="mm")

    def done(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def strip(frames):
    """Stacks frames from top to bottom."""
    w, h = frames[0].size
    out = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    for i, f in enumerate(frames):
        out.paste(f, (0, i * h))
    return out


# ---- Panels (nine-part images) ----------------------------------------------

def panel(w, h, fill, edge, radius, top=None):
    c = Canvas(w, h)
    c.rect(0.5, 0.5, w - 0.5, h - 0.5, fill=fill, outline=edge, radius=radius)
    if top:
        c.rect(1.5, 1.5, w - 1.5, min(h / 2, 10), fill=top, radius=max(0, radius - 1))
    return c.done()


def button_face(w, h, state):
    # The on face is dark: the skin writes light text on it.
    fills = [(170, 172, 180), (120, 122, 130), (46, 92, 146)]
    c = Canvas(w, h)
    c.rect(0.5, 0.5, w - 0.5, h - 0.5, fill=fills[state], outline=(40, 40, 44), radius=4)
    c.rect(2, 1.5, w - 2, h / 2, fill=tuple(min(255, v + 25) for v in fills[state]), radius=3)
    return c.done()


# ---- Knobs --------------------------------------------------------------------

def tab_face(w, h, on):
    # Rounded all round, so a tab row reads the same on any side of its pages.
    # The on face is dark, so the skin writes light text on it.
    fill = (46, 92, 146) if on else (150, 152, 160)
    c = Canvas(w, h)
    c.rect(0.5, 0.5, w - 0.5, h - 0.5, fill=fill, outline=(30, 30, 34), radius=4)
    c.rect(2, h / 2, w - 2, h - 2, fill=tuple(max(0, v - 18) for v in fill), radius=3)
    return c.done()


def balloon_icons():
    """Information, warning and error, one 16 pixel frame each."""
    out = []
    c = Canvas(16, 16)
    c.ellipse(0.5, 0.5, 15.5, 15.5, fill=(40, 110, 200))
    c.text(8, 8.5, "i", 11, (255, 255, 255))
    out.append(c.done())
    c = Canvas(16, 16)
    c.poly([(8, 0.5), (15.5, 15), (0.5, 15)], (240, 190, 40))
    c.text(8, 10, "!", 10, DARK)
    out.append(c.done())
    c = Canvas(16, 16)
    c.ellipse(0.5, 0.5, 15.5, 15.5, fill=(205, 30, 30))
    c.line([(5, 5), (11, 11)], (255, 255, 255), width=2)
    c.line([(11, 5), (5, 11)], (255, 255, 255), width=2)
    out.append(c.done())
    return strip(out)


def knob(size, body, ring, pointer, arc_from_centre=False, arc=BLUE):
    frames = []
    r = size / 2
    for i in range(KNOB_FRAMES):
        c = Canvas(size, size)
        c.ellipse(1, 1, size - 1, size - 1, fill=ring)
        c.ellipse(3, 3, size - 3, size - 3, fill=body, outline=(20, 20, 24), width=0.75)
        a = math.radians(knob_angle(i))
        # The value arc: from the start, or from the top for a pan knob.
        start = 270.0 if arc_from_centre else START
        end = knob_angle(i)
        lo, hi = sorted((start, end))
        if hi - lo > 0.5:
            c.d.arc(c.s(1.5, 1.5, size - 1.5, size - 1.5), lo, hi, fill=arc, width=int(1.5 * SCALE))
        x = r + (r - 4) * math.cos(a)
        y = r + (r - 4) * math.sin(a)
        c.line([(r + (r * 0.25) * math.cos(a), r + (r * 0.25) * math.sin(a)), (x, y)], pointer, width=2)
        frames.append(c.done())
    return strip(frames)


# ---- Icons --------------------------------------------------------------------

def glyph(c, name, col, w, h):
    cx, cy = w / 2, h / 2
    u = min(w, h) / 18.0  # glyphs are designed on an 18 pixel square
    P = lambda x, y: (cx + x * u, cy + y * u)
    if name in ("add", "increase"):
        c.line([P(-5, 0), P(5, 0)], col, 2)
        c.line([P(0, -5), P(0, 5)], col, 2)
    elif name in ("remove", "decrease"):
        c.line([P(-5, 0), P(5, 0)], col, 2)
    elif name in ("delete", "trash"):
        if name == "delete":
            c.line([P(-4, -4), P(4, 4)], col, 2)
            c.line([P(-4, 4), P(4, -4)], col, 2)
        else:
            c.rect(*P(-4, -3), *P(4, 6), outline=col, width=1.2, radius=1)
            c.line([P(-6, -4), P(6, -4)], col, 1.5)
            c.line([P(-1.5, -6), P(1.5, -6)], col, 1.5)
    elif name in ("play", "preview", "autoplay", "listen"):
        c.poly([P(-4, -5), P(5, 0), P(-4, 5)], col)
        if name == "autoplay":
            c.line([P(-7, -5), P(-7, 5)], col, 1.2)
        if name == "listen":
            c.d.arc(c.s(*P(1, -6), *P(9, 6)), -50, 50, fill=col, width=int(1.2 * SCALE))
    elif name == "record":
        c.ellipse(*P(-5, -5), *P(5, 5), fill=col)
    elif name in ("up", "load", "save", "saveall"):
        if name == "load":
            c.line([P(0, 5), P(0, -4)], col, 2)
            c.line([P(-4, 0), P(0, -4), P(4, 0)], col, 2)
        elif name == "up":
            c.poly([P(0, -5), P(5, 3), P(-5, 3)], col)
        else:
            c.rect(*P(-5, -5), *P(5, 5), outline=col, width=1.5, radius=1)
            c.rect(*P(-2.5, -5), *P(2.5, -1), fill=col)
            if name == "saveall":
                c.line([P(-7, -3), P(-7, 7), P(3, 7)], col, 1.2)
    elif name in ("undo", "redo"):
        sgn = -1 if name == "undo" else 1
        c.d.arc(c.s(*P(-5, -4), *P(5, 6)), 180 if sgn > 0 else 270, 270 if sgn < 0 else 360, fill=col,
                width=int(1.8 * SCALE))
        c.d.arc(c.s(*P(-5, -4), *P(5, 6)), 0 if sgn < 0 else 180, 90 if sgn < 0 else 270, fill=col,
                width=int(1.8 * SCALE))
        c.poly([P(sgn * 5, -5), P(sgn * 1, -1), P(sgn * 6, 1)], col)
    elif name in ("copy", "duplicate"):
        c.rect(*P(-5, -5), *P(2, 2), outline=col, width=1.3)
        c.rect(*P(-2, -2), *P(5, 5), outline=col, width=1.3)
    elif name == "goto":
        c.poly([P(-5, -5), P(3, 0), P(-5, 5)], col)
        c.line([P(5, -5), P(5, 5)], col, 2)
    elif name in ("loop", "autoremap"):
        c.d.arc(c.s(*P(-6, -4), *P(6, 4)), 20, 340, fill=col, width=int(1.6 * SCALE))
        c.poly([P(6, -3), P(3, 1), P(8, 1)], col)
    elif name in ("slice", "pin"):
        c.line([P(0, -6), P(0, 6)], col, 1.5)
        if name == "pin":
            c.ellipse(*P(-2.5, -7), *P(2.5, -2), fill=col)
        else:
            c.poly([P(-3, -6), P(3, -6), P(0, -2)], col)
    elif name in ("crossfade", "overlay"):
        c.line([P(-6, 5), P(6, -5)], col, 1.5)
        c.line([P(-6, -5), P(6, 5)], col, 1.5 if name == "crossfade" else 0.8)
    elif name == "doit":
        c.line([P(-5, 0), P(-1, 4), P(6, -5)], col, 2)
    elif name in ("check", "check-off"):
        c.rect(*P(-6, -6), *P(6, 6), outline=col, width=1.2, radius=2)
        if name == "check":  # an unchecked box is empty
            c.line([P(-3.5, 0), P(-1, 3), P(4, -3.5)], col, 1.8)
    elif name == "favorite":
        pts = []
        for k in range(10):
            rr = 6 if k % 2 == 0 else 2.6
            a = math.radians(-90 + k * 36)
            pts.append(P(rr * math.cos(a), rr * math.sin(a)))
        c.poly(pts, col)
    elif name == "menu":
        for v in (-4, 0, 4):
            c.line([P(-6, v), P(2, v)], col, 1.4)
        c.poly([P(3.5, -1.5), P(8, -1.5), P(5.75, 2)], col)
    elif name == "grid":
        for v in (-4, 0, 4):
            c.line([P(v, -6), P(v, 6)], col, 1)
            c.line([P(-6, v), P(6, v)], col, 1)
    elif name == "browse":
        c.poly([P(-6, -4), P(-2, -4), P(-1, -2), P(6, -2), P(6, 5), P(-6, 5)], col)
    elif name == "boost":
        c.poly([P(-6, 5), P(6, 5), P(6, -6)], col)
    elif name == "threshold":
        c.line([P(-6, 0), P(6, 0)], col, 1.2)
        c.line([P(-6, 5), P(-2, 5), P(0, -5), P(2, 5), P(6, 5)], col, 1.2)
    elif name == "trigg":
        c.line([P(-6, 5), P(-1, 5), P(-1, -5), P(6, -5)], col, 1.6)
    elif name == "pitchdetect":
        c.d.arc(c.s(*P(-6, -5), *P(0, 5)), 180, 360, fill=col, width=int(1.4 * SCALE))
        c.d.arc(c.s(*P(0, -5), *P(6, 5)), 0, 180, fill=col, width=int(1.4 * SCALE))
    elif name == "hightolow":
        for k, hh in enumerate((6, 4, 2)):
            x = -5 + k * 4.5
            c.rect(*P(x, 6 - 2 * hh), *P(x + 3, 6), fill=col)
    elif name in ("matrix", "mapvelocity", "forcefixed", "automap"):
        for k in range(3):
            for j in range(3):
                on = name == "matrix" or (name == "mapvelocity" and j >= 2 - k) or (name == "forcefixed" and j == 1) \
                    or (name == "automap" and j == k)
                x, y = -6 + k * 4.3, -6 + j * 4.3
                c.rect(*P(x, y), *P(x + 3.2, y + 3.2), fill=col if on else None, outline=col, width=0.8)
    else:  # letters: mute, solo, mono, help, frozen, prefader, mod-enabled, midi-select
        letters = {"mute": "M", "solo": "S", "mono": "1", "help": "?", "frozen": "F", "prefader": "P",
                   "mod-enabled": "~", "midi-select": "\u266a"}
        c.text(cx, cy + 0.5, letters.get(name, name[:1].upper()), 11 * u, col)


def icon_strip(name, w, h, frames, drawer=None):
    out = []
    for state in range(frames):
        c = Canvas(w, h)
        # Three frames: off, on (also an off button under the mouse), and
        # on under the mouse, brighter.
        on = state >= 1
        bright = frames == 3 and state == 2
        bg = (58, 60, 66) if not on else ((64, 100, 140) if bright else (44, 70, 98))
        c.rect(0.5, 0.5, w - 0.5, h - 0.5, fill=bg, outline=(22, 22, 24), radius=3)
        col = ((190, 225, 255) if bright else BLUE) if on else LIGHT
        shown = name + "-off" if name == "check" and not on else name
        (drawer or glyph)(c, shown, col, w, h)
        out.append(c.done())
    return strip(out)


def rocker(w, h, horizontal):
    """Three frames: the first half pressed (-1), at rest (0), the second half
    pressed (+1); the pressed half lights up with its arrow."""
    out = []
    cx, cy = w / 2, h / 2
    if horizontal:
        arrows = [[(cx - 11, cy), (cx - 5, cy - 4), (cx - 5, cy + 4)],
                  [(cx + 11, cy), (cx + 5, cy - 4), (cx + 5, cy + 4)]]
        halves = [(1, 1, cx, h - 1), (cx, 1, w - 1, h - 1)]
    else:
        arrows = [[(cx, cy - 7), (cx + 4, cy - 2), (cx - 4, cy - 2)],
                  [(cx, cy + 7), (cx + 4, cy + 2), (cx - 4, cy + 2)]]
        halves = [(1, 1, w - 1, cy), (1, cy, w - 1, h - 1)]
    for state in range(3):
        c = Canvas(w, h)
        c.rect(0.5, 0.5, w - 0.5, h - 0.5, fill=(58, 60, 66), outline=(22, 22, 24), radius=3)
        lit = {0: 0, 2: 1}.get(state)
        if lit is not None:
            c.rect(*halves[lit], fill=(44, 70, 98), radius=2)
        for i, pts in enumerate(arrows):
            c.poly(pts, BLUE if i == lit else LIGHT)
        out.append(c.done())
    return strip(out)


def led(c, name, col, w, h):
    c.ellipse(w / 2 - 3.5, h / 2 - 3.5, w / 2 + 3.5, h / 2 + 3.5, fill=col)


def arrow(direction):
    def draw(c, name, col, w, h):
        cx, cy = w / 2, h / 2
        if direction == "down":
            c.line([(cx, cy - 5), (cx, cy + 4)], col, 1.8)
            c.line([(cx - 4, cy), (cx, cy + 4), (cx + 4, cy)], col, 1.8)
        elif direction == "up":
            c.line([(cx, cy + 5), (cx, cy - 4)], col, 1.8)
            c.line([(cx - 4, cy), (cx, cy - 4), (cx + 4, cy)], col, 1.8)
        elif direction == "updown":
            c.poly([(cx, cy - 7), (cx + 4, cy - 2), (cx - 4, cy - 2)], col)
            c.poly([(cx, cy + 7), (cx + 4, cy + 2), (cx - 4, cy + 2)], col)
        elif direction == "leftright":
            c.poly([(cx - 11, cy), (cx - 5, cy - 4), (cx - 5, cy + 4)], col)
            c.poly([(cx + 11, cy), (cx + 5, cy - 4), (cx + 5, cy + 4)], col)
        elif direction == "vexpand":
            c.poly([(cx - 4, cy - 2), (cx + 4, cy - 2), (cx, cy + 3)], col)
    return draw


def signs(kind):
    def draw(c, name, col, w, h):
        cx, cy = w / 2, h / 2
        if kind in ("plus", "plusminus"):
            c.line([(cx - 4, cy), (cx + 4, cy)], col, 1.6)
        if kind == "plus":
            c.line([(cx, cy - 4), (cx, cy + 4)], col, 1.6)
        if kind == "minus":
            c.line([(cx - 4, cy), (cx + 4, cy)], col, 1.6)
        if kind == "plusminus":
            c.line([(cx, cy - 4), (cx, cy - 0.5)], col, 1.4)
            c.line([(cx - 4, cy + 3), (cx + 4, cy + 3)], col, 1.4)
            c.line([(cx - 4, cy - 2.2), (cx + 4, cy - 2.2)], col, 1.4)
        if kind == "monostereo":
            c.ellipse(cx - 8, cy - 3.5, cx - 1, cy + 3.5, outline=col, width=1.2)
            c.ellipse(cx + 1, cy - 3.5, cx + 8, cy + 3.5, outline=col, width=1.2)
        if kind == "wrench":
            c.line([(cx - 5, cy + 5), (cx + 2, cy - 2)], col, 2.2)
            c.d.arc(c.s(cx - 1, cy - 7, cx + 7, cy + 1), 100, 420, fill=col, width=int(1.8 * SCALE))
    return draw


def vu(w, h, frames_lit):
    out = []
    for lit in frames_lit:
        c = Canvas(w, h)
        c.rect(0, 0, w, h, fill=(18, 18, 20))
        n = h // 4
        for k in range(n):
            y = h - 3 - k * 4
            t = k / max(1, n - 1)
            col = (80, 200, 90) if t < 0.7 else ((230, 200, 60) if t < 0.9 else (230, 70, 60))
            if not lit:
                col = tuple(v // 4 for v in col)
            c.rect(1.5, y - 1.5, w - 1.5, y + 0.5, fill=col)
        out.append(c.done())
    return strip(out)


def logo():
    c = Canvas(160, 40)
    c.rect(0.5, 0.5, 159.5, 39.5, fill=(28, 28, 32), outline=BLUE, radius=6)
    for k in range(5):
        x = 12 + k * 5
        hgt = (6, 12, 18, 12, 6)[k]
        c.rect(x, 20 - hgt / 2, x + 3, 20 + hgt / 2, fill=BLUE, radius=1)
    c.text(96, 20, "ZELVIC", 18, (230, 230, 230))
    return c.done()


def exclaim():
    c = Canvas(16, 16)
    c.ellipse(0.5, 0.5, 15.5, 15.5, fill=(230, 170, 40))
    c.text(8, 8.5, "!", 11, DARK)
    return c.done()


def handle():
    c = Canvas(10, 10)
    c.poly([(0, 0), (10, 0), (5, 9)], BLUE)
    return c.done()


def transfer(direction):
    """48 x 48, one frame: a tray with an arrow leaving it (up) or entering it
    (down), the progress screen's picture of a load or a save."""
    c = Canvas(48, 48)
    c.rect(1.5, 1.5, 46.5, 46.5, fill=(40, 42, 48), outline=(22, 22, 24), radius=8)
    c.line([(10, 30), (10, 38), (38, 38), (38, 30)], LIGHT, 3)
    if direction == "up":
        c.line([(24, 32), (24, 12)], BLUE, 4)
        c.poly([(14, 18), (24, 7), (34, 18)], BLUE)
    else:
        c.line([(24, 8), (24, 26)], BLUE, 4)
        c.poly([(14, 22), (24, 33), (34, 22)], BLUE)
    return c.done()


def images():
    """name -> image; the frame count of each is fixed by its height."""
    out = {
        "greypanel": panel(96, 80, PANEL, (30, 30, 32), 6),
        "panelbg": panel(32, 24, (44, 44, 48), (26, 26, 28), 3),
        "blackpanel": panel(16, 16, (22, 22, 24), (60, 60, 64), 3),
        "darkslot": panel(16, 16, (36, 36, 40), (20, 20, 22), 3),
        "greyrect": panel(8, 8, (90, 90, 96), (60, 60, 64), 0),
        "bluetop": panel(24, 16, (106, 160, 215), (60, 90, 130), 3, top=(140, 190, 240)),
        "tabslice": panel(16, 16, (70, 72, 78), (30, 30, 32), 2),
        "thresholdbg": panel(8, 8, (20, 20, 22), (90, 90, 96), 0),
        "helpbubble": panel(40, 32, (250, 240, 190), (120, 110, 70), 8),
        "button": strip([button_face(48, 20, s) for s in (0, 2)]),
        "blueknob": knob(32, (50, 52, 58), (24, 24, 28), (230, 230, 230)),
        "blueknob-pan": knob(32, (50, 52, 58), (24, 24, 28), (230, 230, 230), arc_from_centre=True),
        "simplevolume": knob(24, (70, 72, 78), (30, 30, 34), BLUE),
        "simplepan": knob(24, (70, 72, 78), (30, 30, 34), BLUE, arc_from_centre=True),
        "minivolume": knob(16, (70, 72, 78), (30, 30, 34), BLUE),
        # Preview level: its own green arc, apart from the sound's volumes.
        "previewvolume": knob(18, (56, 58, 64), (26, 26, 30), (230, 230, 230), arc=(120, 210, 120)),
        "tabbutton": strip([tab_face(48, 20, on) for on in (False, True)]),
        "balloon-icons": balloon_icons(),
        "vumeter": vu(8, 64, (True, False)),
        "largevu": vu(12, 120, (True, False)),
        "logo": logo(),
        "exclaim": exclaim(),
        "thresholdhandle": handle(),
        "active": icon_strip("active", 12, 12, 2, led),
        "download": transfer("down"),
        "upload": transfer("up"),
        "blue-updown-arrow": icon_strip("updown", 12, 16, 2, arrow("updown")),
        "vexpand": icon_strip("vexpand", 14, 14, 2, arrow("vexpand")),
        "rocker-leftright": rocker(28, 14, True),
        "rocker-updown": rocker(14, 28, False),
        "zoom-plus": icon_strip("zoom-plus", 14, 14, 3, signs("plus")),
        "zoom-minus": icon_strip("zoom-minus", 14, 14, 3, signs("minus")),
        "plusminus": icon_strip("plusminus", 14, 14, 2, signs("plusminus")),
        "monostereo": icon_strip("monostereo", 24, 14, 2, signs("monostereo")),
        "wrench_icon": icon_strip("wrench", 18, 18, 2, signs("wrench")),
    }
    three = {"midi-select", "mute", "solo", "play", "loop", "overlay", "listen", "threshold", "trigg", "record"}
    for b in ("add automap autoplay autoremap boost browse check copy crossfade decrease delete doit duplicate "
              "favorite forcefixed frozen goto grid help hightolow increase listen load loop mapvelocity matrix "
              "menu midi-select mod-enabled mono mute overlay pin pitchdetect play prefader preview record redo "
              "remove save saveall slice solo threshold trash trigg undo up").split():
        w, h = (14, 14) if b == "check" else (22, 18)
        out["btn-" + b] = icon_strip(b, w, h, 3 if b in three else 2)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    dest = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    imgs = images()
    assert len(imgs) == 84, len(imgs)
    for name, img in sorted(imgs.items()):
        img.save(os.path.join(dest, name.upper() + ".PNG"), optimize=True)
    print("wrote %d images to %s" % (len(imgs), os.path.normpath(dest)))


if __name__ == "__main__":
    main()
