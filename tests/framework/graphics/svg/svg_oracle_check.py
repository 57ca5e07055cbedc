#!/usr/bin/env python3
"""Compares the SVG parser with python3-svgelements over the W3C reftests and Adwaita icons of librsvg2-tests.

First the 147 colour keywords, each read as a fill. Then for every file: the document size; the shapes (matched in document order by their bounds); for each matched shape
its subpaths' segment end points, three samples of every arc, its bounds, its transform into document user space
and its resolved fill, stroke and opacity. Values agree within 1e-3 user units; arcs, which the parser draws as
cubic pieces of at most 90 degrees, get the error of that approximation on top (2.8e-4 of the radius).

A disagreement is excused only by a deviation of deviations.tsv that covers its aspect and whose trigger matches
the file; every deviation that names a file showing it must show it there. Without --all a fixed representative
subset runs (the CI case); --all runs every file of the W3C categories below and every Adwaita icon and prints the
figures. Exit 0 when everything agrees or is excused, 1 otherwise, 77 when svgelements or the fixtures are missing.
--triggers instead checks on small documents that each deviation's trigger finds its own feature and nothing else.

    svg_oracle_check.py PROBE [--all] [--verbose]
    svg_oracle_check.py --triggers
"""
import collections
import json
import math
import os
import re
import subprocess
import sys

import numpy

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.environ.get("KELVANE_SVG_FIXTURES", "/usr/libexec/installed-tests/RSVG/fixtures/reftests")
W3C_CATEGORIES = ["coords-trans", "coords-viewattr", "paths-data", "pservers-grad", "painting-stroke",
                  "painting-control", "styling-css", "shapes-intro", "struct-group", "types-basic"]
# The CI subset: every W3C category, and icons chosen for arcs, gradients, classes, transforms and many shapes.
CI_W3C = ["coords-trans-01-b", "coords-trans-09-t", "coords-viewattr-03-b", "paths-data-02-t", "paths-data-10-t",
          "paths-data-14-t", "paths-data-18-f", "pservers-grad-01-b", "pservers-grad-12-b", "pservers-grad-stops-01-f",
          "painting-stroke-05-t", "painting-control-02-f", "styling-css-04-f", "shapes-intro-01-t",
          "shapes-intro-02-f", "types-basic-02-f"]
CI_ADWAITA = ["accessories-calculator-symbolic", "appointment-new-symbolic", "audio-card-symbolic",
              "battery-good-charging-symbolic", "camera-web-symbolic", "computer-symbolic", "dialog-error-symbolic",
              "document-open-recent-symbolic", "edit-find-symbolic", "emblem-synchronizing-symbolic",
              "face-smile-symbolic", "folder-saved-search-symbolic", "go-home-symbolic", "help-about-symbolic",
              "image-loading-symbolic", "input-gaming-symbolic", "mail-send-symbolic", "media-optical-symbolic",
              "network-wireless-signal-good-symbolic", "object-select-symbolic", "preferences-system-symbolic",
              "printer-symbolic", "system-run-symbolic", "user-trash-full-symbolic",
              "view-refresh-symbolic", "weather-clear-night-symbolic", "x-office-calendar-symbolic",
              "zoom-in-symbolic", "application-x-firmware-symbolic"]
ARC_SAMPLES = (0.25, 0.5, 0.75)
PARSER_ASPECTS = {"size", "shapes", "points", "arcs", "bounds", "transform", "paint"}


def load_deviations():
    rows = []
    with open(os.path.join(HERE, "deviations.tsv"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, aspects, trigger, shown_by, _ = line.rstrip("\n").split("\t")
            rows.append({"name": name, "aspects": set(a for a in aspects.split(",") if a != "-"),
                         "trigger": trigger, "shown_by": shown_by})
    return rows


# ---------------------------------------------------------------------------------------------------------------
# Triggers: what a file must hold for a deviation to excuse its differences. Each looks for its own feature only,
# in the markup without comments (which the parser skips whole); "check:" names a test below for features a
# regular expression cannot see.

def markup(text):
    return re.sub(r"<!--[\s\S]*?-->", "", text)


def style_rules(text):
    """(selectors, declarations) of every rule in the style elements, CSS comments removed."""
    rules = []
    for sheet in re.findall(r"<style\b[^>]*>([\s\S]*?)</style\s*>", text):
        sheet = re.sub(r"/\*[\s\S]*?\*/", "", sheet.replace("<![CDATA[", "").replace("]]>", ""))
        if "@" in sheet:
            rules.append(("@", ""))
        rules += [(m.group(1).strip(), m.group(2)) for m in re.finditer(r"([^{}]*)\{([^}]*)\}", sheet)]
    return rules


def class_selectors(selectors):
    """Whether every selector of a rule is one class name."""
    return all(re.fullmatch(r"\s*\.[-\w]+\s*", s) for s in selectors.split(","))


def css_beyond_class_rules(path, text):
    """A rule whose selector is more than one class name, an at-rule, or an importance flag."""
    return any("!important" in declarations.replace(" ", "") or not class_selectors(selectors)
               for selectors, declarations in style_rules(text))


def property_set_by_two_rules(path, text):
    """Two class rules that set the same property: an element of both classes, or a class with two rules."""
    seen = set()
    for selectors, declarations in style_rules(text):
        if not class_selectors(selectors):
            continue
        for name in {d.split(":")[0].strip() for d in declarations.split(";") if ":" in d}:
            if name in seen:
                return True
            seen.add(name)
    return False


def tags(text):
    """(closing, name, attributes, self-closing) of every tag."""
    for m in re.finditer(r"<(/?)([A-Za-z_][-\w:.]*)([^>]*?)(/?)>", text):
        yield m.group(1) == "/", m.group(2), m.group(3), m.group(4) == "/"


SHAPE_ELEMENTS = {"path", "rect", "circle", "ellipse", "line", "polyline", "polygon"}
WRAPPER_ELEMENTS = {"pattern", "marker", "mask", "clipPath", "symbol"}


def wrapped_shape_outside_defs(path, text):
    """A shape inside a pattern, marker, mask, clipPath or symbol that is not inside defs."""
    defs = wrappers = 0
    for closing, name, _, empty in tags(text):
        step = -1 if closing else (0 if empty else 1)
        if name == "defs":
            defs = max(0, defs + step)
        elif name in WRAPPER_ELEMENTS:
            wrappers = max(0, wrappers + step)
        elif name in SHAPE_ELEMENTS and not closing and wrappers and not defs:
            return True
    return False


def attribute(attributes, name):
    m = re.search(r"(?:^|\s)%s\s*=\s*([\"'])(.*?)\1" % re.escape(name), attributes)
    return m.group(2) if m else None


def stretched_view_box(path, text):
    """A root view box without preserveAspectRatio whose shape differs from the document's width and height."""
    root = next((t for t in tags(text) if t[1] == "svg" and not t[0]), None)
    if root is None or attribute(root[2], "preserveAspectRatio") is not None:
        return False
    box = attribute(root[2], "viewBox")
    numbers = [float(v) for v in re.findall(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?", box or "")]
    if len(numbers) != 4 or numbers[2] <= 0 or numbers[3] <= 0:
        return False

    def side(name, view):
        value = attribute(root[2], name)
        m = re.fullmatch(r"\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(px|pt|pc|mm|cm|in)?\s*", value or "")
        return float(m.group(1)) if m and float(m.group(1)) > 0 else view

    width, height = side("width", numbers[2]), side("height", numbers[3])
    return abs(width / height - numbers[2] / numbers[3]) > 1e-6 * (width / height)


def paint_names_pattern(path, text):
    """A fill or stroke that names a pattern."""
    for _, name, attributes, _ in tags(text):
        pattern = attribute(attributes, "id") if name == "pattern" else None
        if pattern and re.search(r"\b(fill|stroke)\s*[=:]\s*[\"']?\s*url\(\s*[\"']?#%s[\"']?\s*\)" % re.escape(pattern),
                                 text):
            return True
    return False


def radial_gradients(text):
    """Each radialGradient's cx, cy, fx, fy and units, with what it does not write taken along its references (the
    "xlink:href" or "href" of another radialGradient), as SVG inherits them."""
    own = {}
    order = []
    for closing, name, attributes, _ in tags(text):
        if closing or name != "radialGradient":
            continue
        values = {k: attribute(attributes, k) for k in ("cx", "cy", "fx", "fy", "gradientUnits")}
        values["href"] = (attribute(attributes, "xlink:href") or attribute(attributes, "href") or "").lstrip("#")
        order.append(values)
        own.setdefault(attribute(attributes, "id"), values)
    gradients = []
    for values in order:
        merged, seen, at = dict(values), set(), values
        while at["href"] in own and at["href"] not in seen:
            seen.add(at["href"])
            at = own[at["href"]]
            for key, value in at.items():
                if merged.get(key) is None:
                    merged[key] = value
        gradients.append(merged)
    return gradients


def coordinate(value, bounding_box):
    """A gradient coordinate as (number, unit); a percentage of the box is the fraction it stands for."""
    m = re.fullmatch(r"\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*(%|[a-z]*)\s*", value)
    if not m:
        return None
    number, unit = float(m.group(1)), m.group(2)
    if unit == "%" and bounding_box:
        return number / 100.0, ""
    return number, unit


def focal_point_off_centre(path, text):
    """A radial gradient whose focal point (fx, fy; each the centre's by default) is not its centre."""
    for g in radial_gradients(text):
        bounding_box = (g.get("gradientUnits") or "objectBoundingBox").strip() == "objectBoundingBox"
        for centre, focus in (("cx", "fx"), ("cy", "fy")):
            c = coordinate(g.get(centre) or "50%", bounding_box)
            f = coordinate(g.get(focus) or g.get(centre) or "50%", bounding_box)
            if c is None or f is None or c[1] != f[1] or abs(c[0] - f[0]) > 1e-6 * max(1.0, abs(c[0])):
                return True
    return False


def conformal(m, tolerance=1e-3):
    """Scales x and y alike, with no skew (a rotation or mirroring may come with it)."""
    a, b, c, d = m.a, m.b, m.c, m.d
    size = max(abs(a), abs(b), abs(c), abs(d)) or 1.0
    return (abs(a - d) <= tolerance * size and abs(b + c) <= tolerance * size) or \
        (abs(a + d) <= tolerance * size and abs(b - c) <= tolerance * size)


def stroke_under_uneven_scale(path, text):
    """A stroked shape whose transform or view box scales x and y differently or skews (svgelements tells)."""
    import io
    se = svgelements_module()
    try:
        svg = se.SVG.parse(io.StringIO(text), reify=False)
    except Exception:  # noqa: BLE001 - what svgelements cannot read excuses nothing
        return False
    viewport = se.Matrix(svg.viewbox_transform) if svg.viewbox_transform else se.Matrix()
    for element in svg.elements():
        stroke = element.values.get("stroke") if isinstance(element, se.Shape) else None
        if stroke in (None, "", "none") or not (element.stroke_width or 0) > 0:
            continue
        if not conformal(viewport) or not conformal(se.Matrix(element.transform) * ~viewport):
            return True
    return False


def svgelements_module():
    sys.path.append("/usr/lib/python3/dist-packages")
    import svgelements
    return svgelements


CHECKS = {
    "css-beyond-class-rules": css_beyond_class_rules,
    "property-set-by-two-rules": property_set_by_two_rules,
    "wrapped-shape-outside-defs": wrapped_shape_outside_defs,
    "stretched-view-box": stretched_view_box,
    "paint-names-pattern": paint_names_pattern,
    "stroke-under-uneven-scale": stroke_under_uneven_scale,
    "focal-point-off-centre": focal_point_off_centre,
}


def triggered(deviation, path, text):
    trigger = deviation["trigger"]
    if trigger == "-":
        return False
    if trigger.startswith("file:"):
        return os.path.basename(path) in trigger[5:].split(",")
    if trigger.startswith("check:"):
        return CHECKS[trigger[6:]](path, markup(text))
    return re.search(trigger, markup(text)) is not None


def file_list(everything):
    w3c = os.path.join(FIXTURES, "svg1.1")
    adwaita = os.path.join(FIXTURES, "adwaita")
    if everything:
        files = [os.path.join(w3c, f) for f in sorted(os.listdir(w3c))
                 if f.endswith(".svg") and any(f.startswith(c + "-") for c in W3C_CATEGORIES)]
        files += [os.path.join(adwaita, f) for f in sorted(os.listdir(adwaita)) if f.endswith(".svg")]
        return files
    return [os.path.join(w3c, n + ".svg") for n in CI_W3C] + [os.path.join(adwaita, n + ".svg") for n in CI_ADWAITA]


def run_probe(probe, files):
    out = {}
    for start in range(0, len(files), 100):
        text = subprocess.run([probe] + files[start:start + 100], check=True, capture_output=True, text=True).stdout
        for line in text.splitlines():
            record = json.loads(line)
            out[record["file"]] = record
    return out


class Report:
    def __init__(self, path, scale):
        self.path = path
        self.tolerance = 1e-3 * max(1.0, scale)
        self.mismatches = []  # (aspect, detail)
        self.counts = collections.Counter()

    def fail(self, aspect, detail):
        self.mismatches.append((aspect, detail))


def close(a, b, tolerance):
    return abs(a[0] - b[0]) <= tolerance and abs(a[1] - b[1]) <= tolerance


def distance_to_pieces(point, pieces):
    """Distance from a point to cubic pieces, each taken as a polyline of 128 chords."""
    t = numpy.linspace(0.0, 1.0, 129)[:, None]
    it = 1.0 - t
    best = math.inf
    for p in pieces:
        c = numpy.array(p, dtype=float).reshape(4, 2)
        q = it ** 3 * c[0] + 3 * it * it * t * c[1] + 3 * it * t * t * c[2] + t ** 3 * c[3]
        a, d = q[:-1], q[1:] - q[:-1]
        length2 = (d * d).sum(axis=1)
        u = numpy.clip(((numpy.array(point) - a) * d).sum(axis=1) / numpy.where(length2 == 0, 1, length2), 0, 1)
        best = min(best, float(numpy.hypot(*(a + u[:, None] * d - numpy.array(point)).T).min()))
    return best


class Segment:
    """One oracle segment in output coordinates. svgelements keeps its segments exact in the element's own space,
    but its arcs under a skewing or unevenly scaling transform are not, so arcs are sampled there and mapped."""

    def __init__(self, se, segment, matrix):
        self.se, self.segment, self.matrix = se, segment, matrix
        self.is_arc = isinstance(segment, se.Arc)
        self.is_close = isinstance(segment, se.Close)
        self.start = self.map(segment.start)
        self.end = self.map(segment.end)
        self._bbox = None

    def map(self, p):
        m = self.matrix
        return (m.a * p[0] + m.c * p[1] + m.e, m.b * p[0] + m.d * p[1] + m.f)

    def point(self, t):
        return self.map(self.segment.point(t))

    def bbox(self):
        if self._bbox is None:
            if self.is_arc:
                m = self.matrix
                q = self.segment.npoint(numpy.linspace(0.0, 1.0, 1025))
                x, y = m.a * q[:, 0] + m.c * q[:, 1] + m.e, m.b * q[:, 0] + m.d * q[:, 1] + m.f
                self._bbox = (float(x.min()), float(y.min()), float(x.max()), float(y.max()))
            else:
                # A Bezier segment maps exactly with its control points.
                mapped = [self.map(p) for p in self.segment if p is not None]
                kind = {2: self.se.Line, 3: self.se.QuadraticBezier, 4: self.se.CubicBezier}[len(mapped)]
                self._bbox = tuple(kind(*mapped).bbox())
        return self._bbox


def arc_allowance(segment):
    """How far cubic pieces of at most 90 degrees stray from an arc: 2.7e-4 of the radius where the arc is drawn,
    times the most the transform stretches."""
    m = segment.matrix
    p, q, r = m.a * m.a + m.b * m.b, m.a * m.c + m.b * m.d, m.c * m.c + m.d * m.d
    stretch = math.sqrt((p + r) / 2 + math.sqrt(((p - r) / 2) ** 2 + q * q))
    return 2.8e-4 * max(abs(segment.segment.rx), abs(segment.segment.ry)) * stretch


def oracle_subpaths(se, element):
    """The element's subpaths as lists of drawing segments (a move starts one, so does a segment after a close)."""
    matrix = se.Matrix(element.transform)
    subpaths, current = [], []
    for seg in se.Path(element).segments(transformed=False):
        if isinstance(seg, se.Move):
            if current:
                subpaths.append(current)
            current = []
            continue
        if current and current[-1].is_close:
            subpaths.append(current)
            current = []
        current.append(Segment(se, seg, matrix))
    if current:
        subpaths.append(current)
    return subpaths


def oracle_bounds_of(subpaths):
    boxes = [seg.bbox() for sp in subpaths for seg in sp]
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))


def compare_subpath(se, report, index, oracle, mine):
    """Walks the oracle's segments over the parser's cubic pieces: every segment ends where a piece ends; an arc may
    take several pieces and its samples lie on them."""
    points = mine["points"]
    ends = [(points[i], points[i + 1]) for i in range(0, len(points), 6)]
    pieces = [points[i:i + 8] for i in range(0, len(points) - 2, 6)]
    tol = report.tolerance
    k = 0
    if not close(ends[0], oracle[0].start, tol):
        report.fail("points", "shape %d starts at %s, oracle %s" % (index, ends[0], oracle[0].start))
        return
    for seg in oracle:
        target = seg.end
        if not seg.is_arc and k + 1 < len(ends) and close(ends[k + 1], target, tol):
            k += 1
            report.counts["end points"] += 1
            continue
        box = seg.bbox()
        if box[2] - box[0] <= tol and box[3] - box[1] <= tol and close(ends[k], target, tol):
            continue  # a zero-length segment (or an arc too small to see) the parser did not need
        if not seg.is_arc:
            report.fail("points", "shape %d: segment to %s, parser has %s" % (index, target,
                                                                              ends[k + 1] if k + 1 < len(ends) else None))
            return
        allowance = arc_allowance(seg)
        first = k
        while k + 1 < len(ends) and k - first < 6 and not close(ends[k + 1], target, tol + allowance):
            k += 1
        if k + 1 >= len(ends) or not close(ends[k + 1], target, tol + allowance):
            report.fail("points", "shape %d: arc to %s not found" % (index, target))
            return
        k += 1
        for t in ARC_SAMPLES:
            d = distance_to_pieces(seg.point(t), pieces[first:k])
            report.counts["arc samples"] += 1
            if d > tol + allowance:
                report.fail("arcs", "shape %d: arc sample t=%g off by %.3g" % (index, t, d))
        report.counts["end points"] += 1
    if any(not close(e, ends[k], tol) for e in ends[k + 1:]):
        report.fail("points", "shape %d: the parser has more segments" % index)
    closed = oracle[-1].is_close
    if closed != bool(mine["closed"]):
        report.fail("points", "shape %d: closed %s, oracle %s" % (index, bool(mine["closed"]), closed))


def paint_of(se, element, name):
    """(kind, colour as 0xAABBGGRR or None): 0 none, 1 colour, 2 a gradient reference."""
    raw = element.values.get(name)
    if isinstance(raw, str) and raw.strip().startswith("url("):
        return 2, None
    color = element.fill if name == "fill" else element.stroke
    if color is None or color.value is None:
        return 0, None
    return 1, color.red | (color.green << 8) | (color.blue << 16) | (color.alpha << 24)


def own_opacity(element):
    """The opacity the element itself sets (its attributes with its style and class rules applied)."""
    value = (element.values.get("attributes") or {}).get("opacity")
    try:
        return min(1.0, max(0.0, float(value))) if value is not None else 1.0
    except ValueError:
        return 1.0


def opacities_in(se, group, inherited=1.0, out=None):
    """Each element's opacity times its groups': svgelements passes an opacity down as a replacing value."""
    out = {} if out is None else out
    for element in group:
        product = inherited * own_opacity(element)
        out[id(element)] = product
        if isinstance(element, se.Group):
            opacities_in(se, element, product, out)
    return out


def compare_paint(se, report, index, element, shape, opacities):
    for name in ("fill", "stroke"):
        kind, color = paint_of(se, element, name)
        mine = shape[name]
        report.counts["paints"] += 1
        if kind == 2:
            if mine["kind"] not in (0, 2, 3):
                report.fail("paint", "shape %d: %s is a gradient, parser kind %d" % (index, name, mine["kind"]))
            continue
        if kind != mine["kind"]:
            report.fail("paint", "shape %d: %s kind %d, oracle %d" % (index, name, mine["kind"], kind))
            continue
        if kind == 1:
            got = mine["color"]
            channels_differ = any(((got >> s) & 255) != ((color >> s) & 255) for s in (0, 8, 16))
            if channels_differ or abs((got >> 24) - (color >> 24)) > 1:
                report.fail("paint", "shape %d: %s %08x, oracle %08x" % (index, name, got, color))
    want = opacities.get(id(element), 1.0)
    if abs(shape["opacity"] - want) > 1e-3:
        report.fail("paint", "shape %d: opacity %g, oracle %g" % (index, shape["opacity"], want))


def local_transform(se, element, viewport_inverse):
    m = se.Matrix(element.transform) * viewport_inverse
    return [m.a, m.b, m.c, m.d, m.e, m.f]


def align(oracle_bounds, mine_bounds, tolerance):
    """Longest common subsequence of the two shape lists, shapes matching when their bounds do."""
    n, m = len(oracle_bounds), len(mine_bounds)
    same = [[all(abs(a - b) <= tolerance for a, b in zip(oracle_bounds[i], mine_bounds[j])) for j in range(m)]
            for i in range(n)]
    best = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n - 1, -1, -1):
        for j in range(m - 1, -1, -1):
            best[i][j] = best[i + 1][j + 1] + 1 if same[i][j] else max(best[i + 1][j], best[i][j + 1])
    pairs, i, j = [], 0, 0
    while i < n and j < m:
        if same[i][j] and best[i][j] == best[i + 1][j + 1] + 1:
            pairs.append((i, j))
            i, j = i + 1, j + 1
        elif best[i + 1][j] >= best[i][j + 1]:
            i += 1
        else:
            j += 1
    return pairs


def compare_file(se, path, parsed):
    svg = se.SVG.parse(path, reify=False)
    viewport = se.Matrix(svg.viewbox_transform) if svg.viewbox_transform else se.Matrix()
    report = Report(path, math.sqrt(abs(viewport.a * viewport.d - viewport.b * viewport.c)) or 1.0)
    tol = report.tolerance
    if parsed.get("error"):
        report.fail("size", "the parser returned nothing")
        return report
    if abs(parsed["width"] - svg.width) > tol or abs(parsed["height"] - svg.height) > tol:
        report.fail("size", "size %gx%g, oracle %gx%g" % (parsed["width"], parsed["height"], svg.width, svg.height))
    elements = [e for e in svg.elements() if isinstance(e, se.Shape) and oracle_subpaths(se, e)]
    shapes = [s for s in parsed["shapes"] if s["visible"]]
    geometry = [oracle_subpaths(se, e) for e in elements]
    oracle_bounds = [oracle_bounds_of(g) for g in geometry]
    pairs = align(oracle_bounds, [s["bounds"] for s in shapes], 0.5 * max(1.0, tol * 1000))
    report.counts["shapes"] += len(pairs)
    if len(pairs) != len(elements) or len(pairs) != len(shapes):
        report.fail("shapes", "%d of the oracle's %d shapes matched, parser has %d" % (len(pairs), len(elements),
                                                                                         len(shapes)))
    inverse = ~viewport
    opacities = opacities_in(se, svg, own_opacity(svg))
    for i, j in pairs:
        element, shape, subpaths = elements[i], shapes[j], geometry[i]
        allowance = max([arc_allowance(seg) for sp in subpaths for seg in sp if seg.is_arc] + [0.0])
        if any(abs(a - b) > tol + allowance for a, b in zip(oracle_bounds[i], shape["bounds"])):
            report.fail("bounds", "shape %d: bounds %s, oracle %s" % (j, shape["bounds"], oracle_bounds[i]))
        report.counts["bounds"] += 1
        if len(subpaths) != len(shape["paths"]):
            report.fail("points", "shape %d: %d subpaths, oracle %d" % (j, len(shape["paths"]), len(subpaths)))
        else:
            for sub, mine in zip(subpaths, shape["paths"]):
                compare_subpath(se, report, j, sub, mine)
        want = local_transform(se, element, inverse)
        report.counts["transforms"] += 1
        if any(abs(a - b) > 1e-3 * max(1.0, abs(b)) for a, b in zip(shape["transform"], want)):
            report.fail("transform", "shape %d: transform %s, oracle %s" % (j, shape["transform"], want))
        compare_paint(se, report, j, element, shape, opacities)
    return report


# The 147 colour keywords of SVG 1.1 (CSS Color Level 3); their values come from the oracle.
COLOR_KEYWORDS = [
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black", "blanchedalmond", "blue",
    "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse", "chocolate", "coral", "cornflowerblue",
    "cornsilk", "crimson", "cyan", "darkblue", "darkcyan", "darkgoldenrod", "darkgray", "darkgreen", "darkgrey",
    "darkkhaki", "darkmagenta", "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon",
    "darkseagreen", "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise", "darkviolet", "deeppink",
    "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick", "floralwhite", "forestgreen", "fuchsia",
    "gainsboro", "ghostwhite", "gold", "goldenrod", "gray", "green", "greenyellow", "grey", "honeydew", "hotpink",
    "indianred", "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen", "lemonchiffon", "lightblue",
    "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgray", "lightgreen", "lightgrey", "lightpink",
    "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray", "lightslategrey", "lightsteelblue",
    "lightyellow", "lime", "limegreen", "linen", "magenta", "maroon", "mediumaquamarine", "mediumblue",
    "mediumorchid", "mediumpurple", "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise",
    "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite", "navy", "oldlace",
    "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise",
    "palevioletred", "papayawhip", "peachpuff", "peru", "pink", "plum", "powderblue", "purple", "red", "rosybrown",
    "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen", "seashell", "sienna", "silver", "skyblue",
    "slateblue", "slategray", "slategrey", "snow", "springgreen", "steelblue", "tan", "teal", "thistle", "tomato",
    "turquoise", "violet", "wheat", "white", "whitesmoke", "yellow", "yellowgreen"
]
# svgelements' one wrong keyword: CSS Color Level 3 gives aliceblue as #F0F8FF.
ORACLE_ERRATA = {"aliceblue": (240, 248, 255)}
GREY = (128, 128, 128)


def check_named_colors(se, probe):
    """Every keyword fills one rect; words that are no keyword of the parser's give grey. Returns the differences."""
    import tempfile
    others = ["rebeccapurple", "transparent", "Red", "ALICEBLUE", "grey50", "none2"]
    words = COLOR_KEYWORDS + others
    body = "".join("<rect width='1' height='1' fill='%s'/>" % w for w in words)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False) as f:
        f.write("<svg width='10' height='10'>" + body + "</svg>")
    try:
        shapes = run_probe(probe, [f.name])[f.name]["shapes"]
    finally:
        os.unlink(f.name)
    problems = []
    if len(set(COLOR_KEYWORDS)) != 147 or len(shapes) != len(words):
        problems.append("the keyword list or the probe's shapes are incomplete")
        return problems
    for word, shape in zip(words, shapes):
        c = shape["fill"]["color"]
        got = (c & 255, (c >> 8) & 255, (c >> 16) & 255)
        if word in others:
            want = GREY
        else:
            oracle = se.Color(word)
            want = ORACLE_ERRATA.get(word, (oracle.red, oracle.green, oracle.blue))
        if got != want:
            problems.append("%s: %s, expected %s" % (word, got, want))
    return problems


# Documents and the deviations whose triggers they must set off: each row's feature, and look-alikes of it that
# are no such feature (a comment, a title, a rotation, an icon's own view box, plain class rules) and set off none.
TRIGGER_CASES = [
    ("a rotation written as a matrix, stroked",
     "<g transform='matrix(0.6 0.8 -0.8 0.6 10 0)'><rect width='9' height='9' stroke='#000'/></g>", set()),
    ("an uneven matrix without a stroke", "<g transform='matrix(2 0 0 1 0 0)'><rect width='9' height='9'/></g>", set()),
    ("an uneven scale, stroked", "<g transform='scale(2 1)'><line x2='9' stroke='#000'/></g>", {"stroke-one-width"}),
    ("a skew under an inherited stroke",
     "<g stroke='red'><rect transform='skewX(30)' width='9' height='9'/></g>", {"stroke-one-width"}),
    ("a view box stretched to the document (its stroke too)",
     "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 100 100'>"
     "<line x2='9' stroke='#000'/></svg>", {"stretch-without-aspect-ratio"}),
    ("an icon's view box of its own size",
     "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16' viewBox='0 0 16 16'>"
     "<rect width='9' height='9' stroke='#000'/></svg>", set()),
    ("plain class rules", "<style>.a{fill:red} .b{stroke:blue}</style><rect class='a b' width='9' height='9'/>",
     set()),
    ("an element selector", "<style>rect{fill:red}</style><rect width='9' height='9'/>", {"class-selectors-only"}),
    ("a property set by two class rules", "<style>.a{fill:red} .b{fill:blue}</style><rect class='a b' width='9' "
     "height='9'/>", {"class-rule-order"}),
    ("keywords in a comment and a title",
     "<!-- transparent <use href='#a'/> <clipPath><rect/></clipPath> --><title>rgba( currentColor"
     "</title><rect width='9' height='9'/>", set()),
    ("a colour the reader does not know", "<rect width='9' height='9' fill='currentColor'/>", {"color-keywords-grey"}),
    ("a clip path inside defs", "<defs><clipPath id='c'><rect width='9' height='9'/></clipPath></defs>"
     "<rect width='9' height='9' clip-path='url(#c)'/>", {"clip-path-ignored"}),
    ("a clip path outside defs", "<clipPath><rect width='9' height='9'/></clipPath>", {"wrappers-drawn"}),
    ("a filter", "<filter id='f'><feGaussianBlur stdDeviation='2'/></filter>"
     "<rect width='9' height='9' filter='url(#f)'/>", {"filters-ignored"}),
    ("a marker", "<defs><marker id='m'><circle r='1'/></marker></defs>"
     "<path d='M0 0L9 9' stroke='#000' marker-end='url(#m)'/>", {"markers-not-drawn"}),
    ("a pattern fill", "<defs><pattern id='p' width='2' height='2'><rect width='1' height='1'/></pattern></defs>"
     "<rect width='9' height='9' style='fill:url(#p)'/>", {"pattern-paints-none"}),
    ("a radial gradient with a focal point",
     "<radialGradient id='g' fx='0.2'><stop offset='0'/></radialGradient><rect width='9' height='9' fill='url(#g)'/>",
     {"focal-ignored", "gradients-per-vertex-in-shapes"}),
    ("focal points at the centre: as Inkscape writes them, in fractions of the box, through a reference",
     "<linearGradient id='s'><stop offset='0'/></linearGradient><radialGradient id='g' xlink:href='#s' cx='24' "
     "cy='40' fx='24' fy='40.0' r='9' gradientUnits='userSpaceOnUse'/><radialGradient id='h' fx='50%' fy='0.5'/>"
     "<radialGradient id='i' xlink:href='#g' r='5'/><rect width='9' height='9' fill='url(#i)'/>",
     {"gradients-per-vertex-in-shapes"}),
    ("a centre moved away from the focal point it takes through a reference",
     "<radialGradient id='a' cx='5' fx='5' gradientUnits='userSpaceOnUse'><stop offset='0'/></radialGradient>"
     "<radialGradient id='g' xlink:href='#a' cx='2'/><rect width='9' height='9' fill='url(#g)'/>",
     {"focal-ignored", "gradients-per-vertex-in-shapes"}),
    ("an image", "<image href='a.png' width='9' height='9'/>", {"images-not-drawn"}),
    ("a switch", "<switch><rect width='9' height='9'/><circle r='4'/></switch>", {"switch-draws-all"}),
    ("an ellipse with a negative radius", "<ellipse rx='-2' ry='4'/><ellipse rx='2' ry='4' cx='-1'/>",
     {"ellipse-negative-radius-draws-nothing"}),
]


def check_triggers():
    """Runs TRIGGER_CASES; returns the cases whose triggered deviations differ from the expected ones."""
    deviations = load_deviations()
    problems = []
    for what, body, expected in TRIGGER_CASES:
        text = body if body.startswith("<svg") else \
            "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>" + body + "</svg>"
        got = {d["name"] for d in deviations if triggered(d, "case.svg", text)}
        if got != expected:
            problems.append("%s: %s, expected %s" % (what, sorted(got), sorted(expected)))
    return problems


def main():
    args = sys.argv[1:]
    if not args:
        print(__doc__)
        return 2
    if args[0] == "--triggers":
        try:
            svgelements_module()
        except ImportError:
            print("python3-svgelements is not installed")
            return 77
        problems = check_triggers()
        print("triggers: %d documents, %d wrong" % (len(TRIGGER_CASES), len(problems)))
        for line in problems:
            print("TRIGGER " + line)
        return 1 if problems else 0
    try:
        sys.path.append("/usr/lib/python3/dist-packages")
        import svgelements as se
    except ImportError:
        print("python3-svgelements is not installed")
        return 77
    if not os.path.isdir(os.path.join(FIXTURES, "svg1.1")):
        print("the librsvg2-tests fixtures are not installed at " + FIXTURES)
        return 77
    everything, verbose = "--all" in args, "--verbose" in args
    deviations = load_deviations()
    files = file_list(everything)
    # Deviations of the rasteriser and loaders only (svg_raster_check.py) have no fixture to show here.
    deviations = [d for d in deviations if d["aspects"] & PARSER_ASPECTS]
    shown_by = {d["shown_by"] for d in deviations if d["shown_by"] != "-"}
    for name in sorted(shown_by):
        path = os.path.join(FIXTURES, name)
        if path not in files:
            files.append(path)
    colors = check_named_colors(se, args[0])
    parsed = run_probe(args[0], files)
    totals = collections.Counter()
    excused = collections.Counter()
    shown = collections.defaultdict(set)
    unexcused = []
    clean = 0
    for path in files:
        report = compare_file(se, path, parsed[path])
        totals.update(report.counts)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        active = [d for d in deviations if triggered(d, path, text)]
        if not report.mismatches:
            clean += 1
        for aspect, detail in report.mismatches:
            covering = [d["name"] for d in active if aspect in d["aspects"]]
            relative = os.path.relpath(path, FIXTURES)
            if covering:
                # Every covering deviation counts as shown here; the figures go to the first.
                for name in covering:
                    shown[name].add(relative)
                excused[covering[0]] += 1
                if verbose:
                    print("excused (%s) %s: %s" % (",".join(covering), relative, detail))
            else:
                unexcused.append("%s [%s] %s" % (relative, aspect, detail))
    missing = [d["name"] + " (" + d["shown_by"] + ")" for d in deviations
               if d["shown_by"] != "-" and d["shown_by"] not in shown[d["name"]]]
    print("colour keywords: %d of %d agree" % (len(COLOR_KEYWORDS) - len(colors), len(COLOR_KEYWORDS)))
    for line in colors:
        print("COLOUR " + line)
    print("files %d (%d agree in everything), shapes matched %d, end points %d, arc samples %d, bounds %d, "
          "transforms %d, paints %d" % (len(files), clean, totals["shapes"], totals["end points"],
                                        totals["arc samples"], totals["bounds"], totals["transforms"],
                                        totals["paints"]))
    for name, count in sorted(excused.items()):
        print("  excused by %-28s %4d differences" % (name, count))
    for line in unexcused:
        print("UNEXCUSED " + line)
    for line in missing:
        print("NOT SHOWN " + line)
    return 1 if unexcused or missing or colors else 0


if __name__ == "__main__":
    sys.exit(main())
