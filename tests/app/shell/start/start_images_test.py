"""The start-up images the build draws, read with ImageMagick: the atlas is 1024 x 1024 with ink in
the alpha of its 14 named cells and none in cells 2 and 3; the cursor is 64 x 64 with an alpha channel.

usage: start_images_test.py <data folder>
"""
import os
import subprocess
import sys
import unittest

DATA = sys.argv.pop(1)
NAMED_CELLS = [0, 1] + list(range(4, 16))


def magick(*args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


class StartImages(unittest.TestCase):
    def test_atlas_cells(self):
        atlas = os.path.join(DATA, "kelvane-entity-icons.png")
        self.assertEqual(magick("identify", "-format", "%wx%h", atlas), "1024x1024")
        # Row by row from the top left, as the program numbers the cells.
        maxima = magick("convert", atlas, "-alpha", "extract", "-crop", "256x256", "+repage", "-format",
                        "%[fx:maxima] %[fx:mean]\n", "info:").split("\n")[:16]
        self.assertEqual(len(maxima), 16)
        for cell, line in enumerate(maxima):
            peak, mean = (float(v) for v in line.split())
            with self.subTest(cell=cell):
                if cell in NAMED_CELLS:
                    self.assertEqual(peak, 1.0)
                    self.assertGreater(mean, 0.02)  # a glyph, not a speck
                else:
                    self.assertEqual(peak, 0.0)

    def test_cursor(self):
        cursor = os.path.join(DATA, "kelvane-cursor.png")
        self.assertEqual(magick("identify", "-format", "%wx%h %[channels]", cursor), "64x64 srgba")
        # Transparent corners, an opaque centre: the hot spot is the middle.
        self.assertEqual(magick("convert", cursor, "-format", "%[fx:p{0,0}.a] %[fx:p{32,32}.a]", "info:"), "0 1")


if __name__ == "__main__":
    unittest.main(verbosity=2)
