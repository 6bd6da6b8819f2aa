#!/usr/bin/python3
"""Draws the message dialog's icons (information, warning, question), 32 x 32,
and writes them as premultiplied ARGB words for the C++ side.

usage: make_icons.py OUT.inc [PNG_DIR]
"""
import sys

from PIL import Image, ImageDraw

S = 4  # drawn this many times larger, then reduced: smooth edges
N = 32 * S


def disc(fill):
    im = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    d.ellipse([2 * S, 2 * S, 30 * S - 1, 30 * S - 1], fill=(0, 0, 0, 60))
    d.ellipse([1 * S, 1 * S, 29 * S - 1, 29 * S - 1], fill=fill, outline=(255, 255, 255, 255), width=S)
    return im, d


def information():
    im, d = disc((30, 100, 200, 255))
    d.ellipse([13 * S, 6 * S, 17 * S, 10 * S], fill="white")
    d.rounded_rectangle([13 * S, 12 * S, 17 * S - 1, 23 * S], radius=S, fill="white")
    d.rectangle([11 * S, 12 * S, 14 * S, 14 * S - 1], fill="white")
    d.rectangle([11 * S, 21 * S, 19 * S, 23 * S], fill="white")
    return im


def question():
    im, d = disc((30, 100, 200, 255))
    w = 3 * S
    d.arc([9 * S, 5 * S, 21 * S, 16 * S], start=180, end=60, fill="white", width=w)
    d.line([(18 * S, 14 * S), (15 * S, 17 * S), (15 * S, 19 * S)], fill="white", width=w)
    d.ellipse([13 * S, 21 * S, 17 * S, 25 * S], fill="white")
    return im


def warning():
    im = Image.new("RGBA", (N, N), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    tri = [(16 * S, 2 * S), (31 * S, 29 * S), (1 * S, 29 * S)]
    d.polygon(tri, fill=(250, 200, 30, 255), outline=(120, 90, 0, 255))
    d.line(tri + [tri[0]], fill=(120, 90, 0, 255), width=S)
    d.polygon([(14 * S, 10 * S), (18 * S, 10 * S), (17 * S, 20 * S), (15 * S, 20 * S)], fill="black")
    d.ellipse([14 * S, 22 * S, 18 * S, 26 * S], fill="black")
    return im


def words(im):
    out = []
    for r, g, b, a in im.getdata():
        out.append((a << 24) | ((r * a + 127) // 255) << 16 | ((g * a + 127) // 255) << 8 | ((b * a + 127) // 255))
    return out


def main():
    icons = [("kInformation", information()), ("kWarning", warning()), ("kQuestion", question())]
    lines = ["// Made by mvui/rfqd/art/make_icons.py.", "#include <cstdint>"]
    for name, big in icons:
        im = big.resize((32, 32), Image.LANCZOS)
        if len(sys.argv) > 2:
            im.save(f"{sys.argv[2]}/{name[1:].lower()}.png")
        w = words(im)
        lines.append(f"static const std::uint32_t {name}[32 * 32] = {{")
        for i in range(0, len(w), 8):
            lines.append("    " + ", ".join(f"0x{v:08X}u" for v in w[i:i + 8]) + ",")
        lines.append("};")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


main()
