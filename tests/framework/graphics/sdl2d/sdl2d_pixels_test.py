"""The SDL 2D graphics' pictures on SDL's software renderer against pycairo drawing the same cases without
antialiasing: exact at probe pixels, and elsewhere any difference must lie on an edge (the other picture has the
pixel's colour within one pixel)."""
import math
import os
import subprocess
import sys
import tempfile
import unittest

import cairo
import numpy

CASES_PROGRAM = sys.argv.pop(1)
SOURCE = os.environ.get("KELVANE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import leak_tracer  # noqa: E402
WIDTH, HEIGHT = 200, 100
BLACK, RED, GREEN, BLUE, WHITE = (0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def reference(draw):
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, WIDTH, HEIGHT)
    context = cairo.Context(surface)
    context.set_antialias(cairo.ANTIALIAS_NONE)
    context.set_source_rgb(0, 0, 0)
    context.paint()
    draw(context)
    surface.flush()
    data = numpy.frombuffer(surface.get_data(), numpy.uint8).reshape(HEIGHT, surface.get_stride() // 4, 4)
    return data[:, :WIDTH, 2::-1].copy()  # BGRx to RGB


def fill(context, colour, points):
    context.set_source_rgb(*[c / 255 for c in colour])
    context.move_to(*points[0])
    for p in points[1:]:
        context.line_to(*p)
    context.close_path()
    context.fill()


def one_pixel_lines(context, colour, points, closed):
    """A one-pixel line through the centres of the pixels the points lie in."""
    context.set_source_rgb(*[c / 255 for c in colour])
    context.set_line_width(1)
    context.move_to(points[0][0] + 0.5, points[0][1] + 0.5)
    for x, y in points[1:]:
        context.line_to(x + 0.5, y + 0.5)
    if closed:
        context.close_path()
    context.stroke()


def textured(context):
    image = cairo.ImageSurface(cairo.FORMAT_RGB24, 2, 2)
    pixels = numpy.frombuffer(image.get_data(), numpy.uint8).reshape(2, image.get_stride() // 4, 4)
    for (row, column), (r, g, b) in {(0, 0): RED, (0, 1): GREEN, (1, 0): BLUE, (1, 1): WHITE}.items():
        pixels[row, column, :3] = (b, g, r)
    image.mark_dirty()
    pattern = cairo.SurfacePattern(image)
    pattern.set_filter(cairo.FILTER_NEAREST)
    # Texture (u, v) in [0, 1] lies at (20 + 160 u, 10 + 80 v).
    matrix = cairo.Matrix(160 / 2, 0, 0, 80 / 2, 20, 10)
    matrix.invert()
    pattern.set_matrix(matrix)
    context.set_source(pattern)
    context.move_to(20, 10)
    context.line_to(180, 10)
    context.line_to(20, 90)
    context.close_path()
    context.fill()


# Case: (reference drawing, probes {(x, y): colour}, whether the whole picture is compared)
CASES = {
    "polygon": (
        lambda c: (fill(c, RED, [(20, 10), (120, 20), (150, 80), (30, 70)]),
                   one_pixel_lines(c, WHITE, [(20, 10), (120, 20), (150, 80), (30, 70)], True)),
        {(80, 45): RED, (20, 10): WHITE, (70, 15): WHITE, (135, 50): WHITE, (90, 75): WHITE, (90, 77): BLACK,
         (5, 5): BLACK, (190, 90): BLACK},
        True),
    "translated": (
        lambda c: fill(c, GREEN, [(40, 30), (100, 30), (40, 80)]),
        {(50, 40): GREEN, (45, 35): GREEN, (35, 40): BLACK, (95, 70): BLACK, (50, 20): BLACK},
        True),
    "point": (
        lambda c: (c.set_source_rgb(1, 1, 1), c.rectangle(4, 7, 1, 1), c.rectangle(100, 51, 1, 1), c.fill()),
        {(4, 7): WHITE, (3, 7): BLACK, (4, 8): BLACK, (100, 51): WHITE, (100, 50): BLACK},
        True),
    "lines": (
        lambda c: (one_pixel_lines(c, WHITE, [(10, 10), (190, 10)], False),
                   one_pixel_lines(c, WHITE, [(10, 50), (190, 90)], False)),
        {(100, 10): WHITE, (100, 70): WHITE, (100, 95): BLACK, (100, 90): BLACK, (145, 92): BLACK},
        True),
    "textured": (
        textured,
        # Where the texture's edge clamps the sampling, so that any filter gives the texel's own colour.
        {(30, 15): RED, (150, 15): GREEN, (25, 80): BLUE, (170, 80): BLACK},
        False),
    "line_loop": (
        lambda c: one_pixel_lines(c, WHITE, [(20, 20), (180, 20), (180, 80)], True),
        # The closing edge from (180, 80) back to (20, 20) passes (100, 50).
        {(100, 20): WHITE, (180, 50): WHITE, (100, 50): WHITE, (100, 21): BLACK, (150, 40): BLACK},
        True),
    "ellipse": (
        # The framework's ellipse is a polygon of 36 corners.
        lambda c: fill(c, GREEN, [(100 + 40 * math.cos(math.tau * i / 36), 50 + 30 * math.sin(math.tau * i / 36))
                                  for i in range(36)]),
        {(100, 50): GREEN, (63, 50): GREEN, (100, 23): GREEN, (136, 60): GREEN, (57, 50): BLACK, (100, 17): BLACK,
         (140, 85): BLACK},
        True),
}


def on_an_edge(picture, other, y, x):
    """Whether other has picture's colour at (x, y) within one pixel."""
    window = other[max(0, y - 1):y + 2, max(0, x - 1):x + 2].reshape(-1, 3)
    return bool((window == picture[y, x]).all(axis=1).any())


def edge_pixels(picture):
    """How many pixels differ from a neighbour to their right or below."""
    across = (picture[:, 1:] != picture[:, :-1]).any(axis=2)
    down = (picture[1:, :] != picture[:-1, :]).any(axis=2)
    return int(across.sum() + down.sum())


class Sdl2dPixels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        # A whole run, made again while its leak check's tracer crashed at the exit (no finding).
        done = leak_tracer.again_while_the_tracer_crashed(
            lambda: subprocess.run([CASES_PROGRAM, cls.folder.name], stderr=subprocess.PIPE), lambda run: run.stderr)
        sys.stderr.buffer.write(done.stderr)
        sys.stderr.buffer.flush()
        done.check_returncode()

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def drawn(self, name):
        with open(os.path.join(self.folder.name, name + ".rgba"), "rb") as f:
            return numpy.frombuffer(f.read(), numpy.uint8).reshape(HEIGHT, WIDTH, 4)[:, :, :3]

    def test_cases_match_pycairo(self):
        for name, (draw, probes, whole) in CASES.items():
            with self.subTest(case=name):
                ours = self.drawn(name)
                theirs = reference(draw)
                for (x, y), colour in probes.items():
                    self.assertEqual(tuple(ours[y, x]), colour, f"ours at {(x, y)}")
                    self.assertEqual(tuple(theirs[y, x]), colour, f"pycairo's at {(x, y)}")
                if not whole:
                    continue
                differing = numpy.argwhere((ours != theirs).any(axis=2))
                off_edge = [(int(x), int(y)) for y, x in differing
                            if not (on_an_edge(ours, theirs, y, x) and on_an_edge(theirs, ours, y, x))]
                self.assertEqual(off_edge, [])
                # An edge may move by a pixel, not the whole outline.
                # An edge may step differently here and there (SDL rasterises with fewer bits below the pixel than
                # cairo), not move along its whole length.
                self.assertLess(len(differing), edge_pixels(theirs) / 2, f"{len(differing)} pixels differ")


if __name__ == "__main__":
    unittest.main()
