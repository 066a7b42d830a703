#!/usr/bin/env python3
"""Draws the 96 x 96 RGBA window icon: a grey bevelled tile with a blue
speech balloon, in the classic desktop palette. Writes assets/icon.png."""
import struct, sys, zlib

W = H = 96
px = [[(0, 0, 0, 0)] * W for _ in range(H)]

def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        px[y][x] = c

GREY, LIGHT, DARK, BLACK = (192, 192, 192, 255), (255, 255, 255, 255), (128, 128, 128, 255), (0, 0, 0, 255)
NAVY, BLUE, WHITE = (0, 0, 128, 255), (16, 132, 208, 255), (255, 255, 255, 255)

# Bevelled tile.
for y in range(4, 92):
    for x in range(4, 92):
        put(x, y, GREY)
for i in range(4, 92):
    put(i, 4, LIGHT); put(4, i, LIGHT); put(i, 91, BLACK); put(91, i, BLACK)
    put(i, 90, DARK); put(90, i, DARK)

# Balloon: rounded rectangle with a tail, gradient from navy to blue.
def inside_balloon(x, y):
    if 16 <= x <= 80 and 20 <= y <= 62:
        r = 8
        cx = min(max(x, 16 + r), 80 - r)
        cy = min(max(y, 20 + r), 62 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    # tail
    return 62 < y <= 76 and 28 <= x <= 28 + (76 - y)

for y in range(H):
    for x in range(W):
        if inside_balloon(x, y):
            t = (x - 16) / 64
            c = tuple(int(NAVY[i] + (BLUE[i] - NAVY[i]) * t) for i in range(3)) + (255,)
            put(x, y, c)
# Three dots of text.
for cx in (34, 48, 62):
    for y in range(37, 46):
        for x in range(cx - 4, cx + 5):
            if (x - cx) ** 2 + (y - 41) ** 2 <= 16:
                put(x, y, WHITE)

raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in px)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) \
    + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
open(sys.argv[1] if len(sys.argv) > 1 else "assets/icon.png", "wb").write(png)
