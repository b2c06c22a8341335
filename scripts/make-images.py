#!/usr/bin/python3
"""Draws Calderwick's pointer images and application icon and writes them to app/images/:

  HAND-M.CUR           the hand shown over the push buttons (32 x 32, hot spot at the finger tip)
  drag.ico             the pointer while an entry of the job list is dragged (32 x 32)
  calderwick-N.png     the application icon, N = 16 ... 256

Standard library only. The images are committed; run this again only to change them.
"""

import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "images")

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
CLEAR = (0, 0, 0, 0)


# ---- shapes as inside-tests on continuous coordinates ------------------------------------------

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- pixel-art pointers: a mask, an outline and inner lines --------------------------------------

def pointer_pixels(size, shape, lines=()):
    """White shape with a one-pixel black outline; lines are extra black pixels."""
    inside = [[shape(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]
    pixels = [[CLEAR] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            if not inside[y][x]:
                continue
            edge = any(not (0 <= x + dx < size and 0 <= y + dy < size and inside[y + dy][x + dx])
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            pixels[y][x] = BLACK if edge else WHITE
    for x, y in lines:
        if inside[y][x]:
            pixels[y][x] = BLACK
    return pixels


def hand():
    finger = rounded_rect(9, 0, 14, 17, 2.5)
    folded = [rounded_rect(13, 8, 18, 17, 2.5), rounded_rect(17, 9, 22, 18, 2.5), rounded_rect(21, 10, 26, 19, 2.5)]
    palm = polygon([(9, 13), (26, 14), (26, 22), (23, 29), (11, 29), (8, 25)])
    thumb = polygon([(2.5, 16.5), (5, 14.5), (10, 19), (10, 25), (7.5, 25.5)])
    shape = union(finger, palm, thumb, *folded)
    # The folds between the fingers.
    lines = [(13, y) for y in range(10, 16)] + [(17, y) for y in range(11, 17)] + [(21, y) for y in range(12, 18)]
    return pointer_pixels(32, shape, lines), (11, 0)


def drag():
    # A double-headed vertical arrow across three list rows.
    arrow = union(polygon([(16, 1), (23, 9), (19, 9), (19, 23), (23, 23), (16, 31), (9, 23), (13, 23), (13, 9), (9, 9)]))
    rows = union(rounded_rect(2, 11, 30, 14, 1), rounded_rect(2, 15, 30, 18, 1), rounded_rect(2, 19, 30, 22, 1))
    pixels = pointer_pixels(32, rows)
    top = pointer_pixels(32, arrow)
    for y in range(32):
        for x in range(32):
            if top[y][x] != CLEAR:
                pixels[y][x] = top[y][x]
    return pixels


# ---- the application icon, drawn with 4 x 4 supersampling ----------------------------------------

def icon(size):
    s = size / 256.0
    layers = [
        # A green rounded tile.
        (rounded_rect(8 * s, 8 * s, 248 * s, 248 * s, 40 * s), (33, 115, 70)),
        # A white sheet with a folded corner.
        (polygon([(52 * s, 36 * s), (168 * s, 36 * s), (204 * s, 72 * s), (204 * s, 220 * s), (52 * s, 220 * s)]),
         (255, 255, 255)),
        (polygon([(168 * s, 36 * s), (204 * s, 72 * s), (168 * s, 72 * s)]), (200, 214, 205)),
    ]
    grid = []
    for gx in (100, 152):
        grid.append(rounded_rect((gx - 3) * s, 92 * s, (gx + 3) * s, 204 * s, 0))
    for gy in (92, 130, 168, 204):
        grid.append(rounded_rect(68 * s, (gy - 3) * s, 188 * s, (gy + 3) * s, 0))
    layers.append((union(*grid), (33, 115, 70)))
    # An orange arrow leaving the sheet: the conversion.
    layers.append((polygon([(128 * s, 170 * s), (186 * s, 170 * s), (186 * s, 144 * s), (236 * s, 192 * s),
                            (186 * s, 240 * s), (186 * s, 214 * s), (128 * s, 214 * s)]), (240, 130, 30)))
    n = 4
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    px, py = x + (sx + 0.5) / n, y + (sy + 0.5) / n
                    colour = None
                    for shape, c in layers:
                        if shape(px, py):
                            colour = c
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row.append(CLEAR)
        pixels.append(row)
    return pixels


# ---- file formats ----------------------------------------------------------------------------------

def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icon_file(pixels, kind, hot_spot=(0, 0)):
    """An .ico (kind 1) or .cur (kind 2) file with one 32-bit image and its transparency mask."""
    height, width = len(pixels), len(pixels[0])
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(pixels) for p in row)
    mask_stride = ((width + 31) // 32) * 4
    mask = b""
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    if kind == 1:
        planes_or_x, bits_or_y = 1, 32
    else:
        planes_or_x, bits_or_y = hot_spot
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, planes_or_x, bits_or_y, len(image), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def write(name, data):
    path = os.path.join(OUT, name)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote", os.path.relpath(path))


def main():
    os.makedirs(OUT, exist_ok=True)
    hand_pixels, hot_spot = hand()
    write("HAND-M.CUR", icon_file(hand_pixels, 2, hot_spot))
    write("drag.ico", icon_file(drag(), 1))
    for size in (16, 24, 32, 48, 64, 128, 256):
        write("calderwick-%d.png" % size, png(icon(size)))


if __name__ == "__main__":
    sys.exit(main())
