#!/usr/bin/env python3
"""Draws the launcher's pictures: the background (500 x 350), the three button faces (418 x 23)
and the window icon. The bitmaps are 8 bits per pixel with a colour table and RLE8 compression,
so they stay small on the disc and keep their colours on 256-colour displays.

Usage: make_pictures.py OUTDIR   (writes background.bmp, face_normal.bmp, face_hover.bmp,
face_pressed.bmp and cdstart.ico)
"""
import os
import struct
import sys

# The button text colours must be in the table exactly, so palette-relative text keeps them.
TEXT_BLUE = (30, 86, 159)
WHITE = (255, 255, 255)


class Palette:
    def __init__(self):
        self.colours = []

    def index(self, rgb):
        if rgb not in self.colours:
            if len(self.colours) == 256:
                raise ValueError("more than 256 colours")
            self.colours.append(rgb)
        return self.colours.index(rgb)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def rle8_rows(rows):
    """Encodes bottom-up rows in the 8-bit run-length form: runs of equal bytes as (count, value),
    longer stretches of differing bytes in absolute mode (0, n, bytes, pad to a word)."""
    out = bytearray()
    for r, row in enumerate(rows):
        i, n = 0, len(row)
        while i < n:
            run = 1
            while i + run < n and run < 255 and row[i + run] == row[i]:
                run += 1
            if run >= 2:
                out += bytes((run, row[i]))
                i += run
                continue
            # A stretch without runs of two: absolute mode needs at least three bytes.
            j = i
            while j < n and j - i < 255 and not (j + 1 < n and row[j + 1] == row[j]):
                j += 1
            lit = row[i:j]
            if len(lit) >= 3:
                out += bytes((0, len(lit))) + bytes(lit)
                if len(lit) % 2:
                    out += b"\0"
            else:
                for b in lit:
                    out += bytes((1, b))
            i = j
        out += b"\0\1" if r == len(rows) - 1 else b"\0\0"
    return bytes(out)


def bmp_rle8(width, height, pixels, palette):
    """pixels: rows top-down of palette indices. Returns a whole .bmp file."""
    rows = [pixels[y] for y in range(height - 1, -1, -1)]
    data = rle8_rows(rows)
    ncol = len(palette.colours)
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette.colours)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, ncol,
                         ncol)
    offset = 14 + 40 + len(table)
    filehdr = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return filehdr + header + table + data


def background():
    w, h = 500, 350
    pal = Palette()
    top, bottom = (12, 38, 84), (84, 140, 206)
    panel, panel_edge = (236, 241, 248), TEXT_BLUE
    pal.index(TEXT_BLUE)
    pal.index(WHITE)
    px = []
    for y in range(h):
        band = mix(top, bottom, (y // 6) / (h // 6))
        row = [pal.index(band)] * w
        # A shield in the top half: the suite's mark.
        cx, cy = 250, 88
        if 40 <= y < 150:
            half = 52 if y < 100 else int(52 * (150 - y) / 50)
            for x in range(cx - half, cx + half):
                edge = x < cx - half + 4 or x >= cx + half - 4 or y < 44
                row[x] = pal.index(WHITE if edge else (mix(TEXT_BLUE, WHITE, 0.25) if x < cx
                                                          else TEXT_BLUE))
        # A light panel behind the four buttons.
        if 180 <= y < 332:
            for x in range(40, 460):
                row[x] = pal.index(panel_edge if y in (180, 331) or x in (40, 459) else panel)
        px.append(row)
    return bmp_rle8(w, h, px, pal)


def face(fill, border, bullet):
    w, h = 418, 23
    pal = Palette()
    pal.index(TEXT_BLUE)
    pal.index(WHITE)
    px = []
    for y in range(h):
        row = []
        for x in range(w):
            if y in (0, h - 1) or x in (0, w - 1):
                c = border
            elif 7 <= x < 14 and 8 <= y < 15:
                c = bullet
            else:
                c = fill
            row.append(pal.index(c))
        px.append(row)
    return bmp_rle8(w, h, px, pal)


def icon():
    """A 32 x 32 icon, 8 bits per pixel, with its AND mask: the shield of the background."""
    size = 32
    pal = Palette()
    clear, blue, light = (0, 0, 0), TEXT_BLUE, mix(TEXT_BLUE, WHITE, 0.25)
    for c in (clear, blue, light, WHITE):
        pal.index(c)
    colours = pal.colours + [(0, 0, 0)] * (256 - len(pal.colours))
    xor_rows, and_rows = [], []
    for y in range(size):
        half = 13 if y < 16 else int(13 * (30 - y) / 14)
        row, mask = [], 0
        for x in range(size):
            inside = 2 <= y < 30 and 16 - half <= x < 16 + half
            if inside:
                edge = x < 16 - half + 2 or x >= 16 + half - 2 or y < 4
                row.append(pal.index(WHITE if edge else (light if x < 16 else blue)))
            else:
                row.append(0)
                mask |= 1 << (31 - x)
        xor_rows.append(bytes(row))
        and_rows.append(struct.pack(">I", mask))
    xor = b"".join(reversed(xor_rows))
    andm = b"".join(reversed(and_rows))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(xor) + len(andm), 0, 0,
                         0, 0)
    image = header + table + xor + andm
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 8,
                                                            len(image), 6 + 16)
    return directory + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    files = {
        "background.bmp": background(),
        "face_normal.bmp": face((225, 233, 245), TEXT_BLUE, TEXT_BLUE),
        "face_hover.bmp": face((52, 112, 190), (20, 60, 115), WHITE),
        "face_pressed.bmp": face((20, 60, 115), (10, 32, 64), WHITE),
        "cdstart.ico": icon(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
