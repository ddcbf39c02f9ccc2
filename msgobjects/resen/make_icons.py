#!/usr/bin/env python3
"""Draws the message library's icons (16x16 and 32x32, 32-bit with alpha) as .ico files.

Run from this folder: python3 make_icons.py. The pictures are drawn on a 32x32 grid and scaled
down for the small size; every shape is a rectangle, a filled polygon, a circle or a line.
"""
import struct

N = 32


def blank():
    return [[None] * N for _ in range(N)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if 0 <= x < N and 0 <= y < N:
                img[y][x] = c


def frame(img, x0, y0, x1, y1, c):
    rect(img, x0, y0, x1, y0, c)
    rect(img, x0, y1, x1, y1, c)
    rect(img, x0, y0, x0, y1, c)
    rect(img, x1, y0, x1, y1, c)


def line(img, x0, y0, x1, y1, c, w=1):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        rect(img, x - (w - 1) // 2, y - (w - 1) // 2, x + w // 2, y + w // 2, c)


def poly(img, pts, c):
    for y in range(N):
        for x in range(N):
            inside = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y + 0.5) != (yj > y + 0.5):
                    if x + 0.5 < (xj - xi) * (y + 0.5 - yi) / (yj - yi) + xi:
                        inside = not inside
                j = i
            if inside:
                img[y][x] = c


def disc(img, cx, cy, r, c, ring=None):
    for y in range(N):
        for x in range(N):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if d <= r:
                img[y][x] = ring if ring and d > r - 1.6 else c


INK = (40, 40, 60)
PAPER = (250, 246, 220)
GOLD = (230, 190, 60)
BLUE = (40, 90, 200)
RED = (210, 30, 30)
GREY = (120, 120, 130)
GREEN = (40, 150, 70)


def envelope(img, open_):
    if open_:
        poly(img, [(3, 13), (16, 4), (29, 13)], PAPER)
        line(img, 3, 13, 16, 4, INK)
        line(img, 16, 4, 29, 13, INK)
    rect(img, 3, 13 if open_ else 8, 29, 26, PAPER if open_ else GOLD)
    frame(img, 3, 13 if open_ else 8, 29, 26, INK)
    top = 13 if open_ else 8
    line(img, 3, top, 16, 19, INK, 2)
    line(img, 16, 19, 29, top, INK, 2)


def globe(img, col):
    disc(img, 16, 16, 13, (200, 225, 250), col)
    line(img, 3, 16, 29, 16, col, 2)
    line(img, 16, 3, 16, 29, col, 2)
    for y in (9, 23):
        line(img, 6, y, 26, y, col)
    for x0 in (10, 22):
        line(img, x0, 5, x0, 27, col)


def lock(img, col):
    frame(img, 10, 4, 22, 16, col)
    frame(img, 11, 5, 21, 15, col)
    rect(img, 6, 14, 26, 29, col)
    rect(img, 15, 19, 17, 24, (250, 250, 250))


def exclaim(img, col):
    poly(img, [(12, 3), (20, 3), (18, 20), (14, 20)], col)
    disc(img, 16, 26, 3.2, col)


def arrow_down(img, col):
    rect(img, 12, 3, 20, 16, col)
    poly(img, [(5, 16), (27, 16), (16, 29)], col)


def clip(img, col):
    line(img, 12, 8, 12, 24, col, 2)
    line(img, 20, 5, 20, 22, col, 2)
    line(img, 12, 24, 16, 28, col, 2)
    line(img, 16, 28, 20, 22, col, 2)
    line(img, 12, 8, 16, 4, col, 2)
    line(img, 16, 4, 20, 8, col, 2)
    line(img, 16, 10, 16, 22, col, 2)


def document(img):
    poly(img, [(6, 2), (21, 2), (27, 8), (27, 30), (6, 30)], PAPER)
    frame(img, 6, 2, 27, 30, INK)
    for y in range(10, 27, 4):
        line(img, 10, y, 23, y, GREY)


def module(img):
    envelope(img, False)
    disc(img, 25, 8, 6, RED, INK)


def pictures():
    p = {}
    img = blank(); envelope(img, False); p[104] = img
    img = blank(); envelope(img, True); p[103] = img
    img = blank(); globe(img, BLUE); p[4021] = img
    img = blank(); lock(img, GOLD); frame(img, 6, 14, 26, 29, INK); p[105] = img
    img = blank(); exclaim(img, RED); p[203] = img
    img = blank(); arrow_down(img, BLUE); p[201] = img
    p[112] = blank()
    img = blank(); globe(img, GREY); p[4022] = img
    img = blank(); lock(img, GREY); p[110] = img
    img = blank(); exclaim(img, GREY); p[109] = img
    img = blank(); clip(img, GREEN); p[111] = img
    img = blank(); document(img); p[106] = img
    img = blank(); document(img); line(img, 9, 9, 24, 26, RED, 3); line(img, 24, 9, 9, 26, RED, 3); p[107] = img
    img = blank(); module(img); p["module"] = img
    return p


def scaled(img, size):
    f = N // size
    out = []
    for y in range(size):
        row = []
        for x in range(size):
            cells = [img[y * f + dy][x * f + dx] for dy in range(f) for dx in range(f)]
            filled = [c for c in cells if c is not None]
            if len(filled) * 2 < len(cells):
                row.append(None)
            else:
                row.append(tuple(sum(c[i] for c in filled) // len(filled) for i in range(3)))
        out.append(row)
    return out


def dib(img):
    size = len(img)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(
        bytes((c[2], c[1], c[0], 255)) if c else b"\0\0\0\0" for row in reversed(img) for c in row)
    stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(img):
        bits = 0
        out = bytearray(stride)
        for x, c in enumerate(row):
            if c is None:
                out[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(out)
    return header + pixels + mask


def ico(img):
    images = [dib(scaled(img, 16)), dib(img)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    for key, img in pictures().items():
        name = "icons/%s.ico" % key
        with open(name, "wb") as f:
            f.write(ico(img))
