#!/usr/bin/env python3
"""Fonts against outside oracles: glyph ids and advances against hb-shape, metrics against ftdump and
fonttools, outlines against the curves fonttools reads, and text composited from the quads and the atlas
against what hb-view draws."""
import json
import re
import shutil
import subprocess
import sys

try:
    import cairo
    import numpy as np
    from fontTools.pens.basePen import BasePen
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit(77)

FONTS = {
    "DejaVu Sans": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "JetBrains Mono Thin": "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf",
}
FEATURES = "--features=-liga,-clig,-dlig,-calt"
TEXT = "Kelvane office: fi fl ffi -> AV Wa To 0123 (yes)"
failures = []


def check(ok, message):
    print(("ok   " if ok else "FAIL ") + message)
    if not ok:
        failures.append(message)


def run_json(*args):
    return json.loads(subprocess.check_output([str(a) for a in args]))


def hb_shape(path, size, text):
    out = subprocess.check_output(["hb-shape", "--font-funcs=ft", f"--font-size={size * 64}", FEATURES,
                                   "--no-clusters", "--no-glyph-names", path, text], text=True)
    return [(int(m.group(1)), int(m.group(2))) for m in re.finditer(r"(\d+)(?:@[-\d,]+)?\+(-?\d+)", out)]


def check_shaping(probe, name, path):
    for size in (13, 24):
        ours = run_json(probe, "shape", path, size, TEXT)
        glyphs = [tuple(g) for g in ours["glyphs"]]
        reference = hb_shape(path, size, TEXT)
        check(glyphs == reference, f"{name} {size}px: glyph ids and advances equal hb-shape's")
        expected_width = sum(a for _, a in reference) / 64.0
        check(abs(ours["width"] - expected_width) < 1e-3, f"{name} {size}px: textWidth is the sum of the advances")
        check(ours["quads"] == len(glyphs), f"{name} {size}px: one quad per glyph")


def ftdump_metrics(path):
    out = subprocess.check_output(["ftdump", path], text=True)
    value = lambda key: int(re.search(rf"{key}:\s+(-?\d+)", out).group(1))
    return value("EM size"), value("ascender"), value("descender")


def check_metrics(probe, name, path):
    upem, ascender, descender = ftdump_metrics(path)
    font = TTFont(path)
    check(upem == font["head"].unitsPerEm, f"{name}: ftdump and fonttools agree on the em")
    for size in (16, 48):
        ours = run_json(probe, "metrics", path, size)
        scale = size / upem
        check(abs(ours["ascent"] - ascender * scale) <= 1.0, f"{name} {size}px: ascent {ours['ascent']}")
        check(abs(ours["descent"] + descender * scale) <= 1.0, f"{name} {size}px: descent {ours['descent']}")
        os2 = font["OS/2"]
        if os2.version >= 2 and os2.sCapHeight > 0:
            cap = os2.sCapHeight * scale
        else:  # no cap height in the table: the top of "H"
            glyf = font["glyf"][font.getBestCmap()[ord("H")]]
            cap = glyf.yMax * scale
        check(abs(ours["cap_height"] - cap) <= 1.0, f"{name} {size}px: cap height {ours['cap_height']} ~ {cap:.2f}")


class FlatteningPen(BasePen):
    """Contours with every curve cut into many short segments, in font units."""

    def __init__(self, glyph_set):
        super().__init__(glyph_set)
        self.contours = []

    def _moveTo(self, p):
        self.contours.append([p])

    def _lineTo(self, p):
        self.contours[-1].append(p)

    def _curveToOne(self, p1, p2, p3):
        p0 = self._getCurrentPoint()
        for i in range(1, 65):
            t = i / 64
            u = 1 - t
            self.contours[-1].append(tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d
                                           for a, b, c, d in zip(p0, p1, p2, p3)))

    def _qCurveToOne(self, p1, p2):
        p0 = self._getCurrentPoint()
        for i in range(1, 65):
            t = i / 64
            u = 1 - t
            self.contours[-1].append(tuple(u * u * a + 2 * u * t * b + t * t * c for a, b, c in zip(p0, p1, p2)))

    def _closePath(self):
        self.contours[-1].append(self.contours[-1][0])


def distance_to_polylines(points, polylines):
    best = np.full(len(points), np.inf)
    for line in polylines:
        a, b = line[:-1], line[1:]
        d = b - a
        length2 = np.maximum((d * d).sum(axis=1), 1e-12)
        t = np.clip(((points[:, None, :] - a[None]) * d[None]).sum(axis=2) / length2[None], 0, 1)
        nearest = a[None] + t[..., None] * d[None]
        best = np.minimum(best, np.sqrt(((points[:, None, :] - nearest) ** 2).sum(axis=2)).min(axis=1))
    return best


def check_outlines(probe, path):
    size = 40
    font = TTFont(path)
    glyph_set = font.getGlyphSet()
    scale = size / font["head"].unitsPerEm
    for char, count in (("O", 2), ("B", 3)):
        ours = run_json(probe, "outline", path, size, char)
        check(len(ours) == count, f"outline of {char}: {len(ours)} contours")
        pen = FlatteningPen(glyph_set)
        glyph_set[font.getBestCmap()[ord(char)]].draw(pen)
        curves = [np.array([(x * scale, -y * scale) for x, y in c]) for c in pen.contours]
        points = np.array([p for contour in ours for p in contour])
        worst = distance_to_polylines(points, curves).max()
        check(worst <= 0.5, f"outline of {char}: every point within {worst:.3f} px of the curves")


def ink(png):
    surface = cairo.ImageSurface.create_from_png(png)
    h, stride = surface.get_height(), surface.get_stride()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(h, stride)
    if surface.get_format() == cairo.FORMAT_A8:
        dark = data[:, :surface.get_width()] > 127
    else:
        dark = data[:, :surface.get_width() * 4].reshape(h, -1, 4)[:, :, 1] < 128
    rows, cols = np.nonzero(dark)
    return dark[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


def check_composite(tool, path, workdir):
    text = "Kelvane hums: quick brown foxes jump over 12 lazy dogs."
    ours_png, theirs_png = f"{workdir}/composite-ours.png", f"{workdir}/composite-hb-view.png"
    subprocess.check_call([tool, path, "48", "100000", ours_png, text])
    subprocess.check_call(["hb-view", "--font-funcs=ft", "--font-size=48", FEATURES, "-O", "png", "-o", theirs_png,
                           path, text])
    a, b = ink(ours_png), ink(theirs_png)
    h, w = max(a.shape[0], b.shape[0]), max(a.shape[1], b.shape[1])
    pa = np.zeros((h, w), bool)
    pb = np.zeros((h, w), bool)
    pa[:a.shape[0], :a.shape[1]] = a
    pb[:b.shape[0], :b.shape[1]] = b
    score = np.logical_and(pa, pb).sum() / np.logical_or(pa, pb).sum()
    check(score >= 0.95, f"DejaVu Sans 48px composited from quads and atlas against hb-view: IoU {score:.4f}")


def main():
    probe = sys.argv[1]
    tool = sys.argv[2] if len(sys.argv) > 2 else None
    if not all(shutil.which(t) for t in ("hb-shape", "hb-view", "ftdump")):
        return 77
    for name, path in FONTS.items():
        check_shaping(probe, name, path)
        check_metrics(probe, name, path)
    check_outlines(probe, FONTS["DejaVu Sans"])
    if tool:
        check_composite(tool, FONTS["DejaVu Sans"], ".")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
