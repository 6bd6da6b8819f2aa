#!/usr/bin/python3
"""Draws the synthesizer editor's bitmaps from bitmaps.csv into a folder
(default: bmp/ beside this script) as <id>_<name>.bmp: 8 bits with a
palette, or 24 bits where the table says so. Pure red (255, 0, 0) is the
key colour of the bitmaps marked transparent."""
import csv
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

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


# Captions that fit their buttons (six pixels a letter); none on the pads.
CAPTIONS = dict(gm_default="GM", key_sync="KSYNC", bpm_sync="BPM", arp_on="ARP", midi_select="MIDI",
                reverse="REV", to_insert1="IFX 1", to_insert2="IFX 2", mute_group1="GRP A", mute_group2="GRP B",
                load_pattern="LOAD", save_pattern="SAVE", triplet="TRIP", section1="SEC 1", section2="SEC 2",
                section3="SEC 3", section4="SEC 4", pad_white="", pad_black="", lane_on="LANE", load_lane="LOAD",
                save_lane="SAVE", load_default="DEFAULT", reset_midi="RESET", clear_midi="CLEAR",
                midi_report="REPORT", function1="FN 1", function2="FN 2")

# Texts on the panels beside the controls they name, in panel coordinates.
PANEL_TEXTS = {
    "mixer": [(8, 18, "VOLUME"), (100, 18, "PAN"), (157, 18, "VOICES"), (197, 18, "TRANS"), (237, 18, "OUT"),
              (276, 18, "CHORUS"), (334, 18, "REVERB"), (400, 154, "GLOBAL"), (400, 169, "BPM"),
              (400, 187, "POLY"), (400, 205, "TRANS"), (400, 223, "TUNE"), (400, 246, "STATUS"),
              (420, 298, "SYSTEM CHORUS"), (420, 363, "SYSTEM REVERB")],
    "edit_melody": [(24, 76, "LFO"), (160, 76, "OSCILLATORS"), (153, 180, "FILTER"), (156, 324, "AMPLIFIER"),
                    (24, 226, "ARPEGGIATOR"), (24, 358, "GLIDE"), (235, 40, "BEND"), (328, 40, "VELOCITY"),
                    (469, 40, "KEYS"), (386, 76, "INSERT 1"), (386, 144, "INSERT 2"), (400, 246, "STATUS"),
                    (420, 298, "SYSTEM CHORUS"), (420, 363, "SYSTEM REVERB")],
    "edit_drum": [(26, 40, "DRUM KEYS"), (217, 144, "WAVE"), (211, 92, "SENDS"), (222, 219, "FILTER"),
                  (227, 283, "LEVEL"), (222, 322, "ENVELOPE"), (469, 40, "KEYS"), (386, 76, "INSERT 1"),
                  (386, 144, "INSERT 2"), (400, 246, "STATUS"), (420, 298, "SYSTEM CHORUS"),
                  (420, 363, "SYSTEM REVERB")],
    "setup": [(31, 53, "VELOCITY CURVE"), (20, 85, "DRUM TRANSPOSE"), (20, 97, "DRUM TUNE"), (20, 109, "KEEP TEMPO"),
              (20, 121, "MIX SUB TO MAIN"), (20, 133, "STEP LOADS"), (20, 176, "KEYBOARD KEYS"),
              (20, 190, "CHOICE"), (48, 203, "A"), (48, 215, "B"), (20, 229, "CAPTIONS"), (48, 242, "HIDE"),
              (48, 254, "SHOW"), (20, 284, "MIDI RECEPTION"), (20, 297, "PROGRAM"), (20, 309, "SWITCH B"),
              (20, 321, "EXPRESSION"), (20, 333, "SUSTAIN"), (20, 345, "SOSTENUTO"), (20, 357, "NRPN"),
              (20, 369, "RPN"), (20, 381, "MODE MSGS"), (300, 55, "TUNING"), (300, 80, "CENTS")],
}


# Knob captions of the EditPanel, centred in the knobs' value-entry spots
# (x, y, width): a condensed face small enough for "CUTOFF" in 33 pixels.
KNOB_CAPTIONS = {
    "edit_melody": [(33, 149, 33, "LEVEL"), (80, 149, 33, "DELAY"), (33, 187, 33, "RATE"), (80, 187, 33, "ATTACK"),
                    (258, 106, 29, "FINE"), (258, 154, 29, "FINE"), (331, 117, 33, "MIX"), (331, 128, 33, "LFO"),
                    (149, 219, 33, "CUTOFF"), (193, 219, 33, "RESO"), (237, 219, 33, "MIX"), (281, 219, 33, "ENV"),
                    (325, 219, 33, "KEY"), (325, 259, 33, "LFO"), (325, 299, 33, "VEL"), (325, 393, 33, "VEL"),
                    (83, 273, 33, "GATE"), (67, 387, 32, "TIME")],
    "edit_drum": [(300, 174, 26, "FINE"), (223, 258, 33, "CUTOFF"), (270, 258, 33, "RESO"), (317, 258, 33, "VEL"),
                  (237, 102, 32, "CHORUS"), (245, 120, 32, "REVERB")],
}
CAPTION_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"
CAPTION = (176, 180, 206)

# The channel strip's title starts right of row 1's link button at (46, 15).
TITLE_AT = {"channel_strip": (62, 6)}

PAPER_FILL = (222, 224, 234)
PAPER = {"browser": [(2, 22, 443, 443), (448, 39, 550, 423)], "setup": [(406, 345, 544, 359)]}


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
    d.text(TITLE_AT.get(e["name"], (10, 6)), e["name"].replace("_", " ").upper(), fill=PALE)
    # Lists and the version line carry dark text: they sit on pale paper.
    for x0, y0, x1, y1 in PAPER.get(e["name"], []):
        d.rectangle([x0, y0, x1, y1], fill=PAPER_FILL, outline=EDGE)
    for x, y, text in PANEL_TEXTS.get(e["name"], []):
        d.text((x, y), text, fill=EDGE if e["name"] != "setup" else PALE)
    if e["name"] in KNOB_CAPTIONS:
        small = ImageFont.truetype(CAPTION_FONT, 7)
        d.fontmode = "1"  # one colour: the panel is an 8-bit bitmap
        for x, y, width, text in KNOB_CAPTIONS[e["name"]]:
            d.text((x + (width - d.textlength(text, font=small)) / 2, y), text, fill=CAPTION, font=small)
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
        if name.startswith("key_") and name != "key_sync":
            black = name == "key_black"
            colour = (EBONY_DOWN if f else EBONY) if black else (IVORY_DOWN if f else IVORY)
            d.rectangle([0, top, w - 1, top + fh - 1], fill=colour)
            d.line([w - 1, top, w - 1, top + fh - 1], fill=(90, 90, 100))
            if "lower" in name:
                d.line([0, top + fh - 1, w - 1, top + fh - 1], fill=(90, 90, 100))
            continue
        if name.startswith("mode"):
            # The part display: five states (off, on, current, and the two of a
            # combi's rows), round for melody parts, square for drum parts; the
            # second frame marks a running sequencer.
            index = int(name[4:])
            fill = [GROOVE, TEAL, LIT, LIT_DIM, mix(GROOVE, LIT_DIM, 0.5)][index % 5]
            shape = d.ellipse if index < 5 else d.rectangle
            shape([1, top + 3, w - 2, top + fh - 4], fill=fill, outline=EDGE)
            if on:
                d.rectangle([w // 2 - 1, top + fh // 2 - 1, w // 2 + 1, top + fh // 2 + 1], fill=IVORY)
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
            label = CAPTIONS.get(name, name.replace("_", " ").upper())[: max(1, (w - 8) // 6)]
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


# The part name field's faces: the current part warm with an amber lamp
# strip, the rows a combi would fill tinted teal.
FIELD_FACES = dict(field_name_current=((190, 160, 120), (240, 214, 168), LIT),
                   field_name_combi=((140, 170, 176), (186, 218, 222), TEAL))


def field(e):
    w, h = e["w"], e["h"]
    # Labels draw their frame opaque: no key colour, a full inset panel.
    edge, face, lamp = FIELD_FACES.get(e["name"], ((160, 160, 186), (200, 200, 222), None))
    img = Image.new("RGB", (w, h), edge)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 1, w - 1, h - 1], fill=face)
    if lamp:
        d.rectangle([w - 3, 2, w - 2, h - 3], fill=lamp)
    d.line([0, h - 1, w - 1, h - 1], fill=(226, 226, 240))
    return img


# The sequencer's step fields: the two beats, the play step, the selection.
STEP_TINTS = dict(field_step=(200, 200, 222), field_step_beat=(184, 184, 212), field_step_play=(236, 214, 150),
                  field_step_selected=(126, 140, 206))


def step(e):
    w, h = e["w"], e["h"]
    img = Image.new("RGB", (w, h), (160, 160, 186))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 1, w - 1, h - 1], fill=STEP_TINTS[e["name"]])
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
            handle=handle, field=field, step=step, graph=graph, timeknob=timeknob)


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
