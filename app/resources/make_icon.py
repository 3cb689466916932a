#!/usr/bin/env python3
"""Writes the program's window icon (resource 103): a .ico file with 16x16, 32x32 and 48x48 images of
32-bit colour, drawn here: a play triangle and a bar on the title-bar blue of the dark style.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

BACKGROUND = (0x29, 0x4A, 0x7A)    # the dark style's active title bar
FOREGROUND = (0xF0, 0xF0, 0xF0)
SAMPLES = 4                         # per axis, for smooth edges


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; a square with rounded corners of the given radius."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_glyph(x, y):
    """A bar and a play triangle, x and y in 0..1 with y downwards."""
    if 0.22 <= x <= 0.34 and 0.22 <= y <= 0.78:
        return True
    # The triangle (0.42, 0.22) - (0.42, 0.78) - (0.82, 0.5).
    if x < 0.42 or x > 0.82:
        return False
    half = 0.28 * (0.82 - x) / 0.40
    return abs(y - 0.5) <= half


def image(size):
    """BGRA rows from the bottom up, as an icon's bitmap stores them."""
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            cover = glyph = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y, 0.18):
                        cover += 1
                        glyph += inside_glyph(x, y)
            n = SAMPLES * SAMPLES
            t = glyph / cover if cover else 0
            rgb = [round(b + (f - b) * t) for b, f in zip(BACKGROUND, FOREGROUND)]
            row += bytes((rgb[2], rgb[1], rgb[0], round(255 * cover / n)))
        rows.append(bytes(row))
    return b''.join(reversed(rows))


def entry_bitmap(size):
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4      # the AND mask: all zero, the alpha channel decides
    return header + image(size) + bytes(mask_row * size)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sizes = (16, 32, 48)
    bitmaps = [entry_bitmap(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, bmp in zip(sizes, bitmaps):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(bmp), offset)
        offset += len(bmp)
    with open(sys.argv[1], 'wb') as f:
        f.write(out + b''.join(bitmaps))


if __name__ == '__main__':
    main()
