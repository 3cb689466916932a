#!/usr/bin/env python3
"""Writes the icon font of the user interface: a TrueType font with the glyphs U+E000 to U+E00F,
drawn here from simple shapes (bars, triangles, arcs), merged into the UI and text fonts at run time.

Usage: make_icon_font.py OUTPUT.ttf
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS = 1000        # units per em
ASCENT = 800
DESCENT = -200
ADVANCE = 1000      # every icon is one em wide
MID = 300           # vertical centre of an icon: the middle of a capital letter


def signed_area(points):
    return sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1])) / 2


def oriented(points, clockwise=True):
    """TrueType fills clockwise contours; a counter-clockwise one inside them is a hole."""
    is_clockwise = signed_area(points) < 0
    return points if is_clockwise == clockwise else list(reversed(points))


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def bar(x0, y0, x1, y1, width):
    """A straight bar of the given width from (x0, y0) to (x1, y1)."""
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)]


def arc(cx, cy, radius, width, start_deg, end_deg, steps=24):
    """A thick circular arc from start_deg to end_deg (counter-clockwise, degrees)."""
    outer, inner = [], []
    for i in range(steps + 1):
        a = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        outer.append((cx + (radius + width / 2) * math.cos(a), cy + (radius + width / 2) * math.sin(a)))
        inner.append((cx + (radius - width / 2) * math.cos(a), cy + (radius - width / 2) * math.sin(a)))
    return outer + list(reversed(inner))


def disc(cx, cy, radius, steps=24):
    return [(cx + radius * math.cos(2 * math.pi * i / steps), cy + radius * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def arrow_head(tip_x, tip_y, direction_deg, size):
    """A filled triangle whose tip is at (tip_x, tip_y), pointing towards direction_deg."""
    a = math.radians(direction_deg)
    bx, by = tip_x - size * math.cos(a), tip_y - size * math.sin(a)
    nx, ny = -math.sin(a) * size * 0.6, math.cos(a) * size * 0.6
    return [(tip_x, tip_y), (bx + nx, by + ny), (bx - nx, by - ny)]


def glyph_contours():
    """The contours of each glyph (a list of filled contours, holes marked by a 'hole' tuple)."""
    g = {}
    g[0xE000] = [bar(180, MID - 320, 820, MID + 320, 150), bar(180, MID + 320, 820, MID - 320, 150)]  # delete
    g[0xE001] = [bar(500, MID - 380, 500, MID + 380, 110), bar(170, MID - 190, 830, MID + 190, 110),
                 bar(170, MID + 190, 830, MID - 190, 110)]                                           # freeze
    g[0xE002] = [rect(120, MID - 110, 560, MID + 110), [(520, MID - 330), (520, MID + 330), (900, MID)]]  # location arrow
    g[0xE003] = [[(150, MID + 220), (850, MID + 220), (500, MID - 230)]]                           # expanded row
    g[0xE004] = [[(280, MID - 350), (280, MID + 350), (730, MID)]]                                 # collapsed row
    g[0xE005] = [arc(470, MID - 40, 300, 110, 180, 20), arrow_head(800, MID - 220, -80, 260),
                 disc(470, MID - 330, 85)]                                                         # step over
    g[0xE006] = [bar(500, MID + 420, 500, MID - 90, 120), arrow_head(500, MID - 230, -90, 260),
                 disc(500, MID - 350, 85)]                                                         # step into
    g[0xE007] = [bar(500, MID - 260, 500, MID + 240, 120), arrow_head(500, MID + 420, 90, 260),
                 disc(500, MID - 350, 85)]                                                         # step out
    g[0xE008] = [arc(500, MID, 300, 120, 120, 400), arrow_head(215, MID + 330, 150, 250)]          # restart
    g[0xE009] = [[(220, MID - 380), (220, MID + 380), (860, MID)]]                                 # start, continue
    g[0xE00A] = [rect(230, MID - 360, 420, MID + 360), rect(580, MID - 360, 770, MID + 360)]       # break
    g[0xE00B] = [rect(170, MID - 330, 830, MID + 330)]                                             # stop
    g[0xE00C] = []                                                                                 # (no meaning)
    g[0xE00D] = [rect(150, MID - 330, 730, MID + 250), ('hole', rect(240, MID - 240, 640, MID + 160)),
                 bar(560, MID + 70, 840, MID + 350, 90), [(870, MID + 380), (870, MID + 180), (670, MID + 380)]]  # view closed
    g[0xE00E] = [rect(150, MID - 330, 730, MID + 250), rect(500, MID + 150, 860, MID + 400)]       # view open
    g[0xE00F] = [rect(120, MID - 360, 230, MID + 360), rect(330, MID - 90, 600, MID + 90),
                 [(580, MID - 300), (580, MID + 300), (900, MID)]]                                 # instruction steps
    return g


def draw(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        hole = isinstance(contour, tuple) and contour[0] == 'hole'
        points = oriented(contour[1] if hole else contour, clockwise=not hole)
        pen.moveTo(tuple(round(v) for v in points[0]))
        for p in points[1:]:
            pen.lineTo(tuple(round(v) for v in p))
        pen.closePath()
    return pen.glyph()


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    icons = glyph_contours()
    names = ['.notdef'] + ['icon%04X' % cp for cp in sorted(icons)]
    glyphs = {'.notdef': draw([rect(100, 0, 900, 700), ('hole', rect(180, 80, 820, 620))])}
    for cp, contours in icons.items():
        glyphs['icon%04X' % cp] = draw(contours)
    fb = FontBuilder(UNITS, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({cp: 'icon%04X' % cp for cp in icons})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (ADVANCE, glyphs[name].xMin if hasattr(glyphs[name], 'xMin') else 0)
                               for name in names})
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    fb.setupNameTable({'familyName': 'Kestrune Icons', 'styleName': 'Regular'})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, usWinAscent=ASCENT, usWinDescent=-DESCENT)
    fb.setupPost()
    fb.save(sys.argv[1])


if __name__ == '__main__':
    main()
