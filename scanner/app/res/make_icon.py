#!/usr/bin/env python3
"""Draws the program's icon, tarnex.ico: the splash picture's gold shield on its dark blue band,
at 32x32 and 16x16 in 16 colours (shown alike from Windows 95 on). Run it again after changing
the drawing:  python3 make_icon.py tarnex.ico"""
import struct
import sys

# The 16-colour palette (RGB): the band's blues from dark to light, then the shield's colours.
PALETTE = [
    (0, 0, 0), (0, 20, 100), (0, 30, 120), (0, 40, 140), (0, 50, 160), (0, 60, 180),
    (230, 190, 40), (150, 110, 10), (255, 255, 255), (255, 230, 140),
] + [(0, 0, 0)] * 6
GOLD, DARK_GOLD, WHITE, LIGHT_GOLD = 6, 7, 8, 9


def inside(poly, x, y):
    """Even-odd test of the point (x, y) against the polygon."""
    n, hit = len(poly), False
    for i in range(n):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            hit = not hit
    return hit


def draw(size):
    """Rows top-down of palette indexes, and the transparency mask (True: see-through)."""
    s = size / 32.0
    cx, cy = 16 * s, 16 * s
    shield = [(cx - 11 * s, cy - 13 * s), (cx + 11 * s, cy - 13 * s), (cx + 11 * s, cy),
              (cx, cy + 14 * s), (cx - 11 * s, cy)]
    inner = [((x - cx) * 0.78 + cx, (y - cy) * 0.78 + cy - 0.5 * s) for x, y in shield]
    pixels, mask = [], []
    for y in range(size):
        row, mrow = [], []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            corner = (min(x, size - 1 - x) + min(y, size - 1 - y)) < 2 * s
            if corner:
                row.append(0)
                mrow.append(True)
                continue
            colour = 1 + min(4, y * 5 // size)  # the band fading down
            if inside(shield, px, py):
                colour = GOLD if inside(inner, px, py) else DARK_GOLD
                if colour == GOLD and px < cx - 2 * s and py < cy - 4 * s:
                    colour = LIGHT_GOLD  # light from the upper left
            row.append(colour)
            mrow.append(False)
        pixels.append(row)
        mask.append(mrow)
    return pixels, mask


def image(size):
    pixels, mask = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor, andm = b'', b''
    for y in reversed(range(size)):  # bottom-up
        row = bytearray(xor_stride)
        for x in range(0, size, 2):
            row[x // 2] = (pixels[y][x] << 4) | pixels[y][x + 1]
        xor += bytes(row)
        bits = bytearray(and_stride)
        for x in range(size):
            if mask[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        andm += bytes(bits)
    return header + palette + xor + andm


def main(path):
    sizes = [32, 16]
    images = [image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'tarnex.ico')
