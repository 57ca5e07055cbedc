#!/usr/bin/env python3
"""Compares the SVG loaders with rsvg-convert (librsvg2-bin) at 96 dpi.

  images   loadSVGImage of the W3C reftests of librsvg2-tests and of a generated corpus (random paths, arcs with
           packed flags, rounded rects, dashes, joins, caps, miter limits, both fill rules, view boxes with every
           kind of preserveAspectRatio, and a few crafted documents) against rsvg-convert of the same file. Both
           pictures are compared premultiplied; a file passes when the mean absolute difference is below 2/255 and
           at least 99 % of the pixels are within 16/255 in every channel. Text is taken out of the oracle's copy
           (loadSVGImage draws none, deviation text-not-drawn).
  shapes   loadShape of the Adwaita icons: each child's fill triangles (and its stroke, along its outlines at its
           weight) drawn with pycairo against what rsvg-convert draws, both at 8 times the icon's size; coverage is
           alpha above 16/255, the pixels within a pixel of rsvg's edges are left out, and the intersection over
           union must reach 0.95. Then the colours of loadShape's fills in crafted documents (gradients under
           fill-opacity, opacities under groups): the vertex colours blended across the triangles against
           rsvg-convert's pixels, away from the edges, with the images' thresholds.
  text     loadShape of documents with text in DejaVu Sans (the default font): the box of the text's triangles
           against the box of what rsvg-convert draws, within 2 px on every side, also under a scaling viewBox
           and a transformed group.
  window   the shapes of the Adwaita icons as drawn by the renderer under X (svg_window_sketch), against
           rsvg-convert, with the same coverage test.

A failure is excused only by a deviation of deviations.tsv whose aspects include the comparison's ("pixels" for
images, "loaded" for shapes and the window) and whose trigger matches the file. Without --all a small fixed subset
runs (the CI case); --all runs every W3C file of the parser's categories, the whole corpus and every icon, checks
that every "pixels" deviation that names a file showing it does show it there, and prints the figures. Exit 0 when everything passes or
is excused, 1 otherwise, 77 when rsvg-convert, pycairo, svgelements or the fixtures are missing.

    svg_raster_check.py PROBE [--all] [--verbose] [--keep DIR] [--only images|shapes|text]
    svg_raster_check.py --window SKETCH [--keep DIR]
"""
import collections
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "support"))
import leak_tracer  # noqa: E402
import svg_oracle_check as parser_check  # noqa: E402

FIXTURES = parser_check.FIXTURES
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
ICON_SCALE = 8
# The CI subset, small because every rsvg-convert run costs a process: W3C files for transforms, curves, joins and
# miters, gradients, shapes, and two with excused differences; a slice of the corpus; icons with arcs, many shapes,
# strokes and opacity, and one clipped.
CI_W3C = ["coords-trans-01-b", "paths-data-02-t", "painting-stroke-05-t", "painting-stroke-07-t", "pservers-grad-01-b",
          "shapes-intro-01-t", "pservers-grad-10-b", "styling-css-04-f"]
CI_CORPUS = 6
FULL_CORPUS = 200
CI_ICONS = ["accessories-calculator-symbolic", "audio-card-symbolic", "dialog-error-symbolic", "edit-find-symbolic",
            "emblem-synchronizing-symbolic", "face-smile-symbolic", "go-home-symbolic", "input-gaming-symbolic",
            "media-optical-symbolic", "weather-clear-night-symbolic", "microphone-sensitivity-muted-symbolic",
            "network-wireless-connected-symbolic"]
# The window sketch draws these, two rows of six, each 96 px in a 112 px cell from (8, 8).
WINDOW_ICONS = CI_ICONS
WINDOW_CELL, WINDOW_ORIGIN, WINDOW_SIZE = 112, 8, 96


def cairo_module():
    sys.path.append("/usr/lib/python3/dist-packages")
    import cairo
    return cairo


def read_png(cairo, path):
    """Premultiplied RGBA as int32, from cairo's premultiplied BGRA."""
    s = cairo.ImageSurface.create_from_png(path)
    a = numpy.ndarray((s.get_height(), s.get_stride() // 4, 4), numpy.uint8, s.get_data())[:, :s.get_width()]
    return a[:, :, [2, 1, 0, 3]].astype(numpy.int32)


def rsvg(path, out, scale=1.0):
    args = ["rsvg-convert", "--dpi-x", "96", "--dpi-y", "96", "-o", out, path]
    if scale != 1.0:
        args[1:1] = ["--zoom", str(scale)]
    return subprocess.run(args, capture_output=True).returncode == 0 and os.path.exists(out)


def without_text(text):
    text = re.sub(r"<text\b[\s\S]*?</text\s*>", "", text)
    return re.sub(r"<text\b[^>]*/>", "", text)


class Outcomes:
    """Failures by file, excused through the deviations of one aspect."""

    def __init__(self, aspect, deviations):
        self.aspect = aspect
        self.deviations = [d for d in deviations if aspect in d["aspects"]]
        self.failures, self.excused, self.shown = [], collections.Counter(), collections.defaultdict(set)
        self.passed = self.excused_files = 0

    def record(self, path, text, ok, detail):
        if ok:
            self.passed += 1
            return
        covering = [d["name"] for d in self.deviations if parser_check.triggered(d, path, text)]
        name = os.path.relpath(path, FIXTURES) if path.startswith(FIXTURES) else os.path.basename(path)
        if covering:
            # Every deviation that covers the file counts it: the triggers cannot tell which one it is.
            for d in covering:
                self.shown[d].add(name)
                self.excused[d] += 1
            self.excused_files += 1
            return "excused (%s) %s: %s" % (",".join(covering), name, detail)
        self.failures.append("%s [%s] %s" % (name, self.aspect, detail))
        return None

    def missing(self, ran):
        return ["%s (%s)" % (d["name"], d["shown_by"]) for d in self.deviations
                if d["shown_by"] != "-" and d["shown_by"] in ran and d["shown_by"] not in self.shown[d["name"]]]


# ---------------------------------------------------------------------------------------------------------------
# The generated corpus.

ASPECTS = ["none", "xMinYMin meet", "xMidYMid meet", "xMaxYMax meet", "xMinYMax meet", "xMaxYMin slice",
           "xMidYMid slice", "xMinYMin slice", "xMaxYMax slice", "xMidYMin meet"]


def number(rng, lo, hi):
    return "%g" % round(rng.uniform(lo, hi), 2)


def paint(rng):
    return "#%02x%02x%02x" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))


def style(rng):
    attrs = []
    if rng.random() < 0.75:
        attrs.append('fill="%s"' % paint(rng))
        if rng.random() < 0.3:
            attrs.append('fill-opacity="%s"' % number(rng, 0.2, 1))
    else:
        attrs.append('fill="none"')
    attrs.append('fill-rule="%s"' % rng.choice(["nonzero", "evenodd"]))
    if rng.random() < 0.7:
        attrs.append('stroke="%s" stroke-width="%s"' % (paint(rng), number(rng, 0.5, 12)))
        attrs.append('stroke-linejoin="%s"' % rng.choice(["miter", "round", "bevel"]))
        attrs.append('stroke-linecap="%s"' % rng.choice(["butt", "round", "square"]))
        attrs.append('stroke-miterlimit="%s"' % number(rng, 1, 10))
        if rng.random() < 0.3:
            attrs.append('stroke-opacity="%s"' % number(rng, 0.3, 1))
        if rng.random() < 0.35:
            dashes = " ".join(number(rng, 2, 20) for _ in range(rng.choice([1, 2, 3, 4])))
            attrs.append('stroke-dasharray="%s" stroke-dashoffset="%s"' % (dashes, number(rng, -20, 20)))
    return " ".join(attrs)


def transform(rng):
    kind = rng.random()
    if kind < 0.5:
        return ""
    if kind < 0.7:
        return ' transform="translate(%s %s)"' % (number(rng, -20, 20), number(rng, -20, 20))
    if kind < 0.85:
        return ' transform="rotate(%s %s %s)"' % (number(rng, -90, 90), number(rng, 20, 150), number(rng, 20, 120))
    return ' transform="scale(%s)"' % number(rng, 0.6, 1.4)


def path_data(rng, w, h):
    """Random subpaths of every command, absolute and relative, arcs with their flags packed against the
    numbers that follow."""
    def x():
        return float(number(rng, 5, w - 5))

    def y():
        return float(number(rng, 5, h - 5))

    parts = []
    for _ in range(rng.choice([1, 1, 2, 3])):
        cx, cy = x(), y()
        parts.append("M%g %g" % (cx, cy))
        for _ in range(rng.randrange(2, 7)):
            c = rng.choice("LHVCSQTAA")
            nx, ny = x(), y()
            if c == "L":
                parts.append("L%g,%g" % (nx, ny) if rng.random() < 0.5 else "l%g %g" % (nx - cx, ny - cy))
            elif c == "H":
                ny = cy
                parts.append("H%g" % nx)
            elif c == "V":
                nx = cx
                parts.append("v%g" % (ny - cy))
            elif c == "C":
                parts.append("C%g %g %g %g %g %g" % (x(), y(), x(), y(), nx, ny))
            elif c == "S":
                parts.append("S%g %g %g %g" % (x(), y(), nx, ny))
            elif c == "Q":
                parts.append("Q%g %g %g %g" % (x(), y(), nx, ny))
            elif c == "T":
                parts.append("T%g %g" % (nx, ny))
            else:
                rx, ry = number(rng, 8, 60), number(rng, 8, 60)
                flags = "%d%d" % (rng.randrange(2), rng.randrange(2))
                if rng.random() < 0.5:
                    parts.append("a%s %s %s %s%g %g" % (rx, ry, number(rng, 0, 90), flags, nx - cx, ny - cy))
                else:
                    parts.append("A%s,%s,%s,%s,%g,%g" % (rx, ry, number(rng, 0, 90), ",".join(flags), nx, ny))
            cx, cy = nx, ny
        if rng.random() < 0.5:
            parts.append(rng.choice("Zz"))
    return " ".join(parts)


def element(rng, w, h):
    kind = rng.choice(["path", "path", "path", "rect", "rect", "circle", "ellipse", "polygon", "polyline", "line"])
    if kind == "path":
        geometry = 'd="%s"' % path_data(rng, w, h)
    elif kind == "rect":
        geometry = 'x="%s" y="%s" width="%s" height="%s"' % (number(rng, 0, w / 2), number(rng, 0, h / 2),
                                                             number(rng, 10, w / 2), number(rng, 10, h / 2))
        if rng.random() < 0.7:
            geometry += ' rx="%s"' % number(rng, 0, 20)
            if rng.random() < 0.5:
                geometry += ' ry="%s"' % number(rng, 0, 20)
    elif kind == "circle":
        geometry = 'cx="%s" cy="%s" r="%s"' % (number(rng, 10, w), number(rng, 10, h), number(rng, 3, 50))
    elif kind == "ellipse":
        geometry = 'cx="%s" cy="%s" rx="%s" ry="%s"' % (number(rng, 10, w), number(rng, 10, h), number(rng, 3, 60),
                                                        number(rng, 3, 40))
    elif kind == "line":
        geometry = 'x1="%s" y1="%s" x2="%s" y2="%s"' % (number(rng, 0, w), number(rng, 0, h), number(rng, 0, w),
                                                        number(rng, 0, h))
    else:
        points = " ".join("%s,%s" % (number(rng, 0, w), number(rng, 0, h)) for _ in range(rng.randrange(3, 8)))
        geometry = 'points="%s"' % points
    return "<%s %s %s%s/>" % (kind, geometry, style(rng), transform(rng))


def corpus_document(index):
    rng = random.Random(20260115 + index)
    w, h = rng.randrange(120, 241), rng.randrange(90, 181)
    root = '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d"' % (w, h)
    vw, vh = w, h
    if rng.random() < 0.5:
        vw, vh = rng.randrange(60, 300), rng.randrange(60, 300)
        root += ' viewBox="%s %s %d %d" preserveAspectRatio="%s"' % (number(rng, -20, 20), number(rng, -20, 20), vw,
                                                                     vh, rng.choice(ASPECTS))
    body = "\n".join(element(rng, vw, vh) for _ in range(rng.randrange(3, 8)))
    return root + ">\n" + body + "\n</svg>\n"


# Small documents for what the corpus does not write: percentages without a view box, elements without
# attributes, and negative sizes, which draw nothing.
CRAFTED_DOCUMENTS = {
    "percent-without-viewbox":
        '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="240"><rect width="100%" height="100%" '
        'fill="#fff"/><circle cx="50%" cy="50%" r="20%" fill="#c33" stroke="#036" stroke-width="2%"/>'
        '<linearGradient id="g" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#0a0"/>'
        '<stop offset="1" stop-color="#00f"/></linearGradient><rect x="5%" y="80%" width="90%" height="15%" '
        'fill="url(#g)"/></svg>',
    "stop-without-attributes":
        '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><linearGradient id="g"><stop/>'
        '<stop offset="0.5" stop-color="#f80"/><stop offset="1" stop-color="#fff"/></linearGradient>'
        '<rect width="120" height="80" fill="url(#g)"/></svg>',
    # fill-opacity and stroke-opacity on gradient paints; an opacity under a group's multiplies into it (Inkscape
    # writes opacity:1 on the children of a faded group).
    "gradient-fill-opacity":
        '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="100"><rect width="160" height="100" '
        'fill="#3465a4"/><linearGradient id="w" x2="0" y2="1"><stop offset="0" stop-color="#fff"/><stop offset="1" '
        'stop-color="#fff" stop-opacity="0.2"/></linearGradient><linearGradient id="c" gradientUnits="userSpaceOnUse" '
        'x1="90" x2="150"><stop offset="0" stop-color="#fc0"/><stop offset="1" stop-color="#c00"/></linearGradient>'
        '<rect x="10" y="10" width="60" height="80" fill="url(#w)" fill-opacity="0.19"/><rect x="90" y="10" '
        'width="60" height="80" style="fill:url(#c);fill-opacity:.6"/></svg>',
    "gradient-stroke-opacity":
        '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="100"><rect width="160" height="100" '
        'fill="#3465a4"/><radialGradient id="r"><stop offset="0" stop-color="#fc0"/><stop offset="1" '
        'stop-color="#c00"/></radialGradient><linearGradient id="s" gradientUnits="userSpaceOnUse" x1="10" x2="150">'
        '<stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#000"/></linearGradient><circle cx="50" '
        'cy="40" r="30" fill="url(#r)" fill-opacity="0.5"/><path d="M10 85H150" stroke="url(#s)" stroke-width="12" '
        'stroke-opacity="0.4" fill="none"/></svg>',
    "group-opacity":
        '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="100"><rect width="160" height="100" '
        'fill="#fff"/><g opacity="0.3"><path style="opacity:1" d="M10 10H70V90H10Z"/></g><g style="opacity:0.5">'
        '<g opacity="0.5"><rect x="90" y="10" width="60" height="35" fill="#c00" opacity="0.8"/></g><rect x="90" '
        'y="55" width="60" height="35" fill="#00c"/></g></svg>',
    "negative-sizes":
        '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80"><rect x="60" y="10" width="-40" '
        'height="30" fill="#f00"/><rect x="10" y="60" width="40" height="-30" fill="#f00"/><circle cx="80" '
        'cy="50" r="-20" fill="#0f0"/><ellipse cx="80" cy="50" rx="-20" ry="-10" fill="#00f"/>'
        '<rect x="90" y="5" width="20" height="20" fill="#333"/></svg>',
}


# ---------------------------------------------------------------------------------------------------------------
# Images.

def compare_images(cairo, ours, theirs):
    """(passes, detail) for two PNG files."""
    if not os.path.exists(ours):
        return False, "loadSVGImage gave no image"
    a, b = read_png(cairo, ours), read_png(cairo, theirs)
    if a.shape != b.shape:
        return False, "size %dx%d, oracle %dx%d" % (a.shape[1], a.shape[0], b.shape[1], b.shape[0])
    d = numpy.abs(a - b)
    mean, within = d.mean(), (d.max(axis=2) <= 16).mean()
    return mean < 2.0 and within >= 0.99, "mean %.3f/255, %.2f%% within 16/255" % (mean, 100 * within)


def check_images(cairo, probe, files, deviations, work, verbose):
    outcomes = Outcomes("pixels", deviations)
    ours_dir, oracle_dir = os.path.join(work, "ours"), os.path.join(work, "oracle")
    os.makedirs(ours_dir, exist_ok=True)
    os.makedirs(oracle_dir, exist_ok=True)
    subprocess.run([probe, "png", ours_dir] + files, check=True)
    means = []
    for path in files:
        stem = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        copy = os.path.join(oracle_dir, stem + ".svg")
        with open(copy, "w", encoding="utf-8") as f:
            f.write(without_text(text))
        theirs = os.path.join(oracle_dir, stem + ".png")
        if not rsvg(copy, theirs):
            line = outcomes.record(path, text, False, "rsvg-convert failed")
        else:
            ok, detail = compare_images(cairo, os.path.join(ours_dir, stem + ".png"), theirs)
            if ok:
                means.append(float(detail.split()[1].split("/")[0]))
            line = outcomes.record(path, text, ok, detail)
        if line and verbose:
            print("  " + line)
    return outcomes, means


# ---------------------------------------------------------------------------------------------------------------
# Loaded shapes.

def draw_shapes(cairo, record, size, scale, origin=(0.0, 0.0)):
    """The fill triangles and strokes of one probe record as an alpha array of size × size."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size[0], size[1])
    cr = cairo.Context(surface)
    cr.translate(*origin)
    cr.scale(scale, scale)
    for child in record["children"]:
        color = child["color"]
        alpha = (color >> 24) / 255.0
        t = child["triangles"]
        cr.set_source_rgba(0, 0, 0, alpha)
        for i in range(0, len(t) - 5, 6):
            cr.move_to(t[i], t[i + 1])
            cr.line_to(t[i + 2], t[i + 3])
            cr.line_to(t[i + 4], t[i + 5])
            cr.close_path()
        cr.fill()
        if child.get("stroke"):
            cr.set_source_rgba(0, 0, 0, (child["stroke_color"] >> 24) / 255.0)
            cr.set_line_width(child["stroke"])
            for outline in child["outlines"]:
                pts = outline["points"]
                cr.move_to(pts[0], pts[1])
                for i in range(2, len(pts) - 1, 2):
                    cr.line_to(pts[i], pts[i + 1])
                if outline["closed"]:
                    cr.close_path()
            cr.stroke()
    surface.flush()
    a = numpy.ndarray((size[1], surface.get_stride() // 4, 4), numpy.uint8, surface.get_data())[:, :size[0]]
    return a[:, :, 3].astype(numpy.int32)


def coverage_iou(ours_alpha, theirs_alpha):
    """Intersection over union of alpha above 16/255, without the pixels within one pixel of the oracle's edges."""
    mine, theirs = ours_alpha > 16, theirs_alpha > 16
    edge = numpy.zeros_like(theirs)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            edge |= theirs != numpy.roll(numpy.roll(theirs, dy, 0), dx, 1)
    keep = ~edge
    union = ((mine | theirs) & keep).sum()
    return 1.0 if union == 0 else float(((mine & theirs) & keep).sum()) / float(union)


def probe_shapes(probe, files):
    text = subprocess.run([probe, "shapes", "--font=" + FONT] + files, check=True, capture_output=True,
                          text=True).stdout
    return {r["file"]: r for r in (json.loads(line) for line in text.splitlines())}


def check_shapes(cairo, probe, files, deviations, work, verbose):
    outcomes = Outcomes("loaded", deviations)
    records = probe_shapes(probe, files)
    ious = []
    for path in files:
        stem = os.path.splitext(os.path.basename(path))[0]
        theirs_png = os.path.join(work, stem + "-icon.png")
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if not rsvg(path, theirs_png, ICON_SCALE):
            outcomes.record(path, text, False, "rsvg-convert failed")
            continue
        theirs = read_png(cairo, theirs_png)[:, :, 3]
        ours = draw_shapes(cairo, records[path], (theirs.shape[1], theirs.shape[0]), ICON_SCALE)
        iou = coverage_iou(ours, theirs)
        ious.append(iou)
        line = outcomes.record(path, text, iou >= 0.95, "IoU %.3f" % iou)
        if line and verbose:
            print("  " + line)
    return outcomes, ious


# ---------------------------------------------------------------------------------------------------------------
# Colours of loaded shapes: crafted documents whose fills are linear gradients (which colours at the vertices,
# blended across the triangles, give exactly) or stand under opacities.

LOADED_COLOUR_DOCUMENTS = ["gradient-fill-opacity", "group-opacity"]


def shape_colours(record, width, height):
    """Premultiplied RGBA (0..255) at each pixel's centre: every child's fill triangles with their corners' colours
    blended across them, the children painted over each other in order."""
    ys, xs = numpy.mgrid[0:height, 0:width] + 0.5
    px, py = xs.ravel(), ys.ravel()
    out = numpy.zeros((len(px), 4))
    for child in record["children"]:
        if not child["fill"]:
            continue
        corners = numpy.array(child["triangles"], float).reshape(-1, 3, 2)
        colors = numpy.array([[(c >> s & 255) / 255.0 for s in (0, 8, 16, 24)] for c in child["colors"]])
        colour = numpy.zeros((len(px), 4))
        covered = numpy.zeros(len(px), bool)
        for (a, b, c), k in zip(corners, colors.reshape(-1, 3, 4)):
            d = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if abs(d) < 1e-12:
                continue
            wb = ((px - a[0]) * (c[1] - a[1]) - (py - a[1]) * (c[0] - a[0])) / d
            wc = ((b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])) / d
            wa = 1.0 - wb - wc
            inside = (wa >= -1e-9) & (wb >= -1e-9) & (wc >= -1e-9) & ~covered
            colour[inside] = wa[inside, None] * k[0] + wb[inside, None] * k[1] + wc[inside, None] * k[2]
            covered |= inside
        alpha = colour[:, 3:4]
        out = numpy.concatenate([colour[:, :3] * alpha, alpha], axis=1) + out * (1.0 - alpha)
    return (out * 255.0).reshape(height, width, 4)


def colour_edges(picture):
    """Pixels with a neighbour more than 24/255 away in some channel."""
    edge = numpy.zeros(picture.shape[:2], bool)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            edge |= numpy.abs(picture - numpy.roll(numpy.roll(picture, dy, 0), dx, 1)).max(axis=2) > 24
    return edge


def check_loaded_colours(cairo, probe, deviations, work, verbose):
    """loadShape's fill colours against rsvg-convert, away from the edges of either picture; a document passes as
    an image does."""
    outcomes = Outcomes("loaded", deviations)
    files = []
    for name in LOADED_COLOUR_DOCUMENTS:
        path = os.path.join(work, name + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(CRAFTED_DOCUMENTS[name])
        files.append(path)
    records = probe_shapes(probe, files)
    for path in files:
        theirs_png = path[:-4] + "-colours.png"
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not rsvg(path, theirs_png):
            outcomes.record(path, text, False, "rsvg-convert failed")
            continue
        theirs = read_png(cairo, theirs_png)
        ours = shape_colours(records[path], theirs.shape[1], theirs.shape[0])
        keep = ~(colour_edges(ours) | colour_edges(theirs))
        d = numpy.abs(ours - theirs).max(axis=2)[keep]
        mean, within = d.mean(), (d <= 16).mean()
        line = outcomes.record(path, text, mean < 2.0 and within >= 0.99,
                               "mean %.3f/255, %.2f%% within 16/255 over %d pixels" % (mean, 100 * within, len(d)))
        if line and verbose:
            print("  " + line)
    return outcomes


# ---------------------------------------------------------------------------------------------------------------
# Text.

TEXT_DOCUMENTS = {
    "text-plain": '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="120">'
                  '<text x="12" y="70" font-family="DejaVu Sans" font-size="40" fill="#205080">Kelvane 47</text>'
                  '</svg>',
    "text-viewbox": '<svg xmlns="http://www.w3.org/2000/svg" width="400" height="160" viewBox="0 0 100 40">'
                    '<text x="4" y="28" font-family="DejaVu Sans" font-size="16">Quartz</text></svg>',
    "text-transformed": '<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 150 100" '
                        'preserveAspectRatio="xMidYMid meet"><g transform="translate(10 20)">'
                        '<text transform="scale(1.5)" x="2" y="30" font-family="DejaVu Sans" font-size="14">'
                        'glyphs</text></g></svg>',
    "text-runs": '<svg xmlns="http://www.w3.org/2000/svg" width="360" height="140">'
                 '<text x="10" y="50" font-family="DejaVu Sans" font-size="30" fill="red">'
                 '<tspan>Run</tspan><tspan x="10" y="110" font-size="36">Second</tspan></text></svg>',
}


def ink_box(alpha):
    ys, xs = numpy.nonzero(alpha > 64)
    return (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1) if len(xs) else None


def check_text(cairo, probe, work, verbose):
    failures, lines = [], []
    files = []
    for name, document in TEXT_DOCUMENTS.items():
        path = os.path.join(work, name + ".svg")
        with open(path, "w", encoding="utf-8") as f:
            f.write(document)
        files.append(path)
    records = probe_shapes(probe, files)
    for path in files:
        theirs_png = path[:-4] + ".png"
        rsvg(path, theirs_png)
        theirs = ink_box(read_png(cairo, theirs_png)[:, :, 3])
        points = [v for child in records[path]["children"] for v in zip(child["triangles"][0::2],
                                                                        child["triangles"][1::2])]
        if not points or not theirs:
            failures.append("%s: no text (%d points, oracle %s)" % (os.path.basename(path), len(points), theirs))
            continue
        ours = (min(p[0] for p in points), min(p[1] for p in points), max(p[0] for p in points),
                max(p[1] for p in points))
        off = max(abs(a - b) for a, b in zip(ours, theirs))
        line = "%s: box (%.1f %.1f %.1f %.1f), oracle %s, off by %.2f px" % (os.path.basename(path), *ours, theirs,
                                                                            off)
        lines.append(line)
        if off > 2.0:
            failures.append(line)
        elif verbose:
            print("  " + line)
    return failures, lines


# ---------------------------------------------------------------------------------------------------------------
# The renderer under X.

def check_window(cairo, sketch, deviations, work):
    files = [os.path.join(FIXTURES, "adwaita", n + ".svg") for n in WINDOW_ICONS]
    shot = os.path.join(work, "window.png")
    # A whole run, made again while its leak check's tracer crashed at the exit (no finding).
    result = leak_tracer.again_while_the_tracer_crashed(
        lambda: subprocess.run([sketch, "--save=" + shot] + files, capture_output=True, text=True, timeout=120),
        lambda run: run.stderr)
    if result.returncode != 0 or not os.path.exists(shot):
        print(result.stdout + result.stderr)
        print("the window sketch failed")
        return 1
    frame = read_png(cairo, shot)
    outcomes = Outcomes("loaded", deviations)
    ious = []
    for i, path in enumerate(files):
        x0 = WINDOW_ORIGIN + (i % 6) * WINDOW_CELL
        y0 = WINDOW_ORIGIN + (i // 6) * WINDOW_CELL
        # The sketch draws black shapes on white: coverage is how dark a pixel is.
        ours = 255 - frame[y0:y0 + WINDOW_SIZE, x0:x0 + WINDOW_SIZE, 1]
        theirs_png = os.path.join(work, "window-%d.png" % i)
        rsvg(path, theirs_png, WINDOW_SIZE / 16.0)
        theirs = read_png(cairo, theirs_png)[:WINDOW_SIZE, :WINDOW_SIZE, 3]
        pad = numpy.zeros((WINDOW_SIZE, WINDOW_SIZE), numpy.int32)
        pad[:theirs.shape[0], :theirs.shape[1]] = theirs
        iou = coverage_iou(ours, pad)
        ious.append(iou)
        with open(path, encoding="utf-8", errors="replace") as f:
            outcomes.record(path, f.read(), iou >= 0.95, "IoU %.3f in the window" % iou)
    print("window: %d icons, %d pass, IoU min %.3f mean %.3f" % (len(files), outcomes.passed, min(ious),
                                                                 sum(ious) / len(ious)))
    for name, count in sorted(outcomes.excused.items()):
        print("  covered by %-36s %4d icons" % (name, count))
    for line in outcomes.failures:
        print("FAILED " + line)
    return 1 if outcomes.failures else 0


# ---------------------------------------------------------------------------------------------------------------

def w3c_files(everything):
    folder = os.path.join(FIXTURES, "svg1.1")
    if everything:
        return [os.path.join(folder, f) for f in sorted(os.listdir(folder))
                if f.endswith(".svg") and any(f.startswith(c + "-") for c in parser_check.W3C_CATEGORIES)]
    return [os.path.join(folder, n + ".svg") for n in CI_W3C]


def icon_files(everything):
    folder = os.path.join(FIXTURES, "adwaita")
    if everything:
        return [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".svg")]
    return [os.path.join(folder, n + ".svg") for n in CI_ICONS]


def report(title, outcomes, total, figures):
    print("%s: %d files, %d pass, %d excused, %d fail%s" % (title, total, outcomes.passed, outcomes.excused_files,
                                                             len(outcomes.failures), figures))
    for name, count in sorted(outcomes.excused.items()):
        print("  covered by %-36s %4d files" % (name, count))
    for line in outcomes.failures:
        print("FAILED " + line)


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    try:
        cairo = cairo_module()
        parser_check.svgelements_module()  # some deviations' triggers ask it
    except ImportError:
        print("pycairo or python3-svgelements is not installed")
        return 77
    if not shutil.which("rsvg-convert") or not os.path.isdir(os.path.join(FIXTURES, "svg1.1")):
        print("rsvg-convert or the librsvg2-tests fixtures are missing")
        return 77
    everything, verbose = "--all" in args, "--verbose" in args
    keep = next((a[7:] for a in args if a.startswith("--keep=")), None)
    only = next((a[7:] for a in args if a.startswith("--only=")), None)
    work = keep or tempfile.mkdtemp(prefix="svg-raster-")
    os.makedirs(work, exist_ok=True)
    deviations = parser_check.load_deviations()
    status = 0
    try:
        if args[0] == "--window":
            return check_window(cairo, args[1], deviations, os.path.join(work))
        probe = args[0]
        if only in (None, "images"):
            corpus_dir = os.path.join(work, "corpus")
            os.makedirs(corpus_dir, exist_ok=True)
            corpus = []
            for i in range(FULL_CORPUS if everything else CI_CORPUS):
                path = os.path.join(corpus_dir, "corpus-%03d.svg" % i)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(corpus_document(i))
                corpus.append(path)
            files = w3c_files(everything)
            if everything:
                # Every deviation that names a file showing it is checked there.
                shown_by = {os.path.join(FIXTURES, d["shown_by"]) for d in deviations
                            if "pixels" in d["aspects"] and d["shown_by"] != "-"}
                files += sorted(shown_by - set(files))
            for name, document in CRAFTED_DOCUMENTS.items():
                path = os.path.join(corpus_dir, name + ".svg")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(document)
                corpus.append(path)
            for title, batch in (("W3C images", files), ("corpus images", corpus)):
                outcomes, means = check_images(cairo, probe, batch, deviations, os.path.join(work, title[:6]),
                                               verbose)
                figures = ", mean difference of the passing files %.3f/255 (largest %.3f)" % (
                    sum(means) / max(1, len(means)), max(means + [0]))
                report(title, outcomes, len(batch), figures)
                ran = {os.path.relpath(p, FIXTURES) for p in batch if p.startswith(FIXTURES)}
                missing = outcomes.missing(ran)
                for line in missing:
                    print("NOT SHOWN " + line)
                status |= 1 if outcomes.failures or missing else 0
        if only in (None, "shapes"):
            icons = icon_files(everything)
            outcomes, ious = check_shapes(cairo, probe, icons, deviations, work, verbose)
            report("Adwaita shapes", outcomes, len(icons),
                   ", IoU min %.3f mean %.3f" % (min(ious), sum(ious) / len(ious)))
            status |= 1 if outcomes.failures else 0
        if only in (None, "shapes"):
            outcomes = check_loaded_colours(cairo, probe, deviations, work, verbose)
            report("loaded colours", outcomes, len(LOADED_COLOUR_DOCUMENTS), "")
            status |= 1 if outcomes.failures else 0
        if only in (None, "text"):
            failures, lines = check_text(cairo, probe, work, verbose)
            print("text: %d documents, %d off by more than 2 px" % (len(lines), len(failures)))
            for line in lines:
                print("  " + line)
            status |= 1 if failures else 0
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
