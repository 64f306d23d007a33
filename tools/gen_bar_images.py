#!/usr/bin/env python3
"""Draws the arrow-bar images, the drop-down arrow and the calculator button
image compiled into the engine.

The vertical set is 13 x 65 pixels, the horizontal set 65 x 13: a rounded bar
with an arrow at each end; the pressed images light up the half that was hit.
Run it from the repository root; it rewrites engine/resources/*.png.
"""
import struct
import zlib

OUT = "engine/resources/"
SAMPLES = 4  # supersampling per axis, for smooth edges

REST = (150, 158, 170)
DRAG = (96, 108, 128)
LIT = (70, 130, 200)
ARROW = (255, 255, 255)


def png(path, width, height, pixels):
    raw = b"".join(b"\0" + bytes(c for px in pixels[y * width:(y + 1) * width] for c in px)
                   for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def inside_rounded(x, y, w, h, r):
    cx = min(max(x, r), w - r)
    cy = min(max(y, r), h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def supersample(w, h, colour_at):
    """A w x h image; colour_at(x, y) gives the colour at a point, or None
    outside the shape. Each pixel averages SAMPLES x SAMPLES points."""
    pixels = []
    for py in range(h):
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if colour is None:
                        continue
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
                    acc[3] += 255
            alpha = acc[3] / (SAMPLES * SAMPLES)
            if alpha == 0:
                pixels.append((0, 0, 0, 0))
            else:
                k = 255 / acc[3]
                pixels.append((round(acc[0] * k), round(acc[1] * k), round(acc[2] * k), round(alpha)))
    return w, h, pixels


def vertical(lit_half, colour):
    """A 13 x 65 bar; lit_half is None, 'first' (upper) or 'second' (lower)."""
    w, h = 13, 65
    up = ((6.5, 4.0), (2.5, 10.0), (10.5, 10.0))
    down = ((6.5, 61.0), (2.5, 55.0), (10.5, 55.0))

    def colour_at(x, y):
        if not inside_rounded(x, y, w, h, 6.0):
            return None
        base = colour
        if (lit_half == "first" and y < h / 2) or (lit_half == "second" and y >= h / 2):
            base = LIT
        if inside_triangle(x, y, *up) or inside_triangle(x, y, *down):
            base = ARROW
        elif 30.5 <= y <= 34.5 and 3.5 <= x <= 9.5 and int(y) % 2 == 0:
            base = tuple(min(255, c + 50) for c in base)  # grip lines
        return base

    return supersample(w, h, colour_at)


def transpose(image):
    w, h, pixels = image
    return h, w, [pixels[y * w + x] for x in range(w) for y in range(h)]


def down_arrow():
    w, h = 7, 5
    pixels = []
    tri = ((0.0, 0.0), (7.0, 0.0), (3.5, 5.0))
    for py in range(h):
        for px in range(w):
            hits = sum(inside_triangle(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES, *tri)
                       for sy in range(SAMPLES) for sx in range(SAMPLES))
            pixels.append((60, 60, 60, round(255 * hits / (SAMPLES * SAMPLES))))
    return w, h, pixels


def calculator():
    """A 14 x 16 pocket calculator: a dark body, a light display, 3 x 3 keys."""
    w, h = 14, 16
    body = (70, 78, 92)
    screen = (200, 226, 236)
    key = (235, 238, 242)

    def colour_at(x, y):
        if not inside_rounded(x, y, w, h, 2.5):
            return None
        if 2.0 <= x <= 12.0 and 2.0 <= y <= 5.5:
            return screen
        for row in range(3):
            for col in range(3):
                kx = 2.0 + col * 3.6
                ky = 7.0 + row * 2.9
                if kx <= x <= kx + 2.4 and ky <= y <= ky + 1.9:
                    return key
        return body

    return supersample(w, h, colour_at)


def main():
    sets = {
        "VNormal": vertical(None, REST),
        "VDrag": vertical(None, DRAG),
        "Up": vertical("first", REST),
        "Down": vertical("second", REST),
    }
    # The horizontal set is the vertical one turned on its side: its first
    # half (left) is the vertical set's upper half.
    sets.update({
        "HNormal": transpose(sets["VNormal"]),
        "HDrag": transpose(sets["VDrag"]),
        "Back": transpose(sets["Up"]),
        "Foword": transpose(sets["Down"]),
    })
    sets["downArrow"] = down_arrow()
    sets["calculator"] = calculator()
    for name, (w, h, pixels) in sets.items():
        png(OUT + name + ".png", w, h, pixels)


if __name__ == "__main__":
    main()
