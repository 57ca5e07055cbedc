#!/usr/bin/env python3
"""Draws the program's two start-up images into a folder:

  kelvane-entity-icons.png  1024 x 1024, 16 cells of 256 x 256 in four rows of four; one glyph per
                            entity type, black ink whose alpha is all the program reads. Cells 2 and 3
                            stay empty (no entity type uses them).
  kelvane-cursor.png        64 x 64 RGBA: a ring with a centre dot, dark outline for light scenes.

usage: make_start_images.py <output folder>
"""
import math
import os
import sys

import cairo

CELL = 256
ATLAS = 4 * CELL
INK = 14.0  # stroke width of the glyphs in cell pixels


def listener(c):
    # A head seen from above with the sound arriving as two arcs.
    c.arc(108, 128, 34, 0, 2 * math.pi)
    c.fill()
    for r in (62, 92):
        c.arc(108, 128, r, -math.pi / 4, math.pi / 4)
        c.stroke()


def listener_stereo(c):
    for x, start in ((92, math.pi * 3 / 4), (164, -math.pi / 4)):
        c.arc(x, 128, 24, 0, 2 * math.pi)
        c.fill()
        c.arc(x, 128, 52, start, start + math.pi / 2)
        c.stroke()


def oscillator(c):
    c.move_to(40, 128)
    for i in range(1, 177):
        c.line_to(40 + i, 128 - 56 * math.sin(i / 176 * 4 * math.pi))
    c.stroke()


def sampler(c):
    heights = (30, 70, 110, 60, 140, 90, 40, 100, 50, 20)
    for i, h in enumerate(heights):
        x = 52 + i * 17
        c.rectangle(x, 128 - h / 2, 10, h)
    c.fill()


def room(c):
    c.rectangle(56, 56, 144, 144)
    c.stroke()
    c.rectangle(100, 100, 56, 56)
    c.fill()


def speech(c):
    c.move_to(60, 70)
    c.line_to(196, 70)
    c.line_to(196, 160)
    c.line_to(120, 160)
    c.line_to(84, 196)
    c.line_to(88, 160)
    c.line_to(60, 160)
    c.close_path()
    c.stroke()
    for x in (98, 128, 158):
        c.arc(x, 115, 9, 0, 2 * math.pi)
        c.fill()


def pitch(c):
    c.move_to(128, 44)
    c.line_to(176, 100)
    c.line_to(80, 100)
    c.close_path()
    c.move_to(128, 212)
    c.line_to(176, 156)
    c.line_to(80, 156)
    c.close_path()
    c.fill()


def radius(c):
    c.arc(128, 128, 80, 0, 2 * math.pi)
    c.stroke()
    c.arc(128, 128, 12, 0, 2 * math.pi)
    c.fill()
    c.move_to(128, 128)
    c.line_to(128 + 80 * math.cos(-0.6), 128 + 80 * math.sin(-0.6))
    c.stroke()


def cutoff(c):
    # A low-pass response: flat, then falling.
    c.move_to(36, 96)
    c.line_to(130, 96)
    c.curve_to(170, 96, 180, 150, 220, 200)
    c.stroke()
    c.move_to(36, 212)
    c.line_to(220, 212)
    c.stroke()


def volume(c):
    c.move_to(48, 190)
    c.line_to(208, 190)
    c.line_to(208, 66)
    c.close_path()
    c.fill()


def trigger(c):
    # A lightning bolt.
    c.move_to(146, 36)
    c.line_to(78, 142)
    c.line_to(124, 142)
    c.line_to(108, 220)
    c.line_to(180, 108)
    c.line_to(134, 108)
    c.close_path()
    c.fill()


def transporter_circle(c):
    c.arc(128, 128, 76, 0.3, 2 * math.pi - 0.4)
    c.stroke()
    # Arrow head at the end of the arc.
    a = 2 * math.pi - 0.4
    x, y = 128 + 76 * math.cos(a), 128 + 76 * math.sin(a)
    c.move_to(x + 30, y - 4)
    c.line_to(x - 12, y - 30)
    c.line_to(x - 6, y + 22)
    c.close_path()
    c.fill()


def handle(c):
    c.rectangle(88, 88, 80, 80)
    c.fill()


def resonance(c):
    # A response with a peak: the filter's Q.
    c.move_to(36, 170)
    c.curve_to(110, 170, 120, 50, 140, 50)
    c.curve_to(160, 50, 170, 210, 220, 212)
    c.stroke()


GLYPHS = {
    0: listener,
    1: listener_stereo,
    4: oscillator,
    5: sampler,
    6: room,
    7: speech,
    8: pitch,
    9: radius,
    10: cutoff,
    11: volume,
    12: trigger,
    13: transporter_circle,
    14: handle,
    15: resonance,
}


def draw_atlas(path):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, ATLAS, ATLAS)
    c = cairo.Context(surface)
    c.set_line_width(INK)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_source_rgba(0, 0, 0, 1)
    for cell, glyph in GLYPHS.items():
        c.save()
        c.translate(CELL * (cell % 4), CELL * (cell // 4))
        c.rectangle(0, 0, CELL, CELL)
        c.clip()
        glyph(c)
        c.restore()
    surface.write_to_png(path)


def draw_cursor(path):
    size = 64
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    c = cairo.Context(surface)
    centre = size / 2
    for width, grey in ((9.0, 0.0), (4.0, 1.0)):
        c.set_line_width(width)
        c.set_source_rgba(grey, grey, grey, 1)
        c.arc(centre, centre, 20, 0, 2 * math.pi)
        c.stroke()
    c.set_source_rgba(0, 0, 0, 1)
    c.arc(centre, centre, 6, 0, 2 * math.pi)
    c.fill()
    c.set_source_rgba(1, 1, 1, 1)
    c.arc(centre, centre, 3.5, 0, 2 * math.pi)
    c.fill()
    surface.write_to_png(path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    draw_atlas(os.path.join(folder, "kelvane-entity-icons.png"))
    draw_cursor(os.path.join(folder, "kelvane-cursor.png"))


if __name__ == "__main__":
    main()
