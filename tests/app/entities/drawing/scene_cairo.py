#!/usr/bin/env python3
"""Draws a scene file with pycairo, straight from the entities' drawing rules, and compares it with what
the program draws (scene_probe's triangles, rasterised with pycairo too): intersection over union of every
layer (circles, dashed rings, links, marks, paths, icon discs and squares, boxes, the trigger flash) must
be at least 0.95, and every caption and comment line must have the box expected for it within 2 px.

    scene_cairo.py <scene_probe> <scene.json> [--save DIR]
    scene_cairo.py --opengl <scene.json>

With --opengl the program's side is the real renderer under X: the program named by KELVANE_SCENE_GL_PROBE is
run as `probe <scene.json> <dir>` and must write one image per layer, <dir>/<layer>.png, of the scene drawn
1024 x 768 with only that layer's shapes, opaque on transparent, and <dir>/text.json, the inked box of every line
of text drawn alone ([x0, y0, x1, y1], far edges exclusive). Both sides then sample pixel centres (no
antialiasing), so thin strokes are compared by one rule. Without that program (no OpenGL graphics can be made
here) the check is skipped.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import cairo
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "support"))
import leak_tracer  # noqa: E402

W, H = 1024, 768
FONT = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Thin.ttf"
ICON = 48.0  # icon size at view scale 1


class Layers:
    """One opaque drawing surface per layer."""

    def __init__(self, antialias=cairo.ANTIALIAS_DEFAULT):
        self.surfaces = {}
        self.antialias = antialias

    def ctx(self, layer):
        if layer not in self.surfaces:
            self.surfaces[layer] = cairo.ImageSurface(cairo.FORMAT_A8, W, H)
        c = cairo.Context(self.surfaces[layer])
        c.set_antialias(self.antialias)
        c.set_line_cap(cairo.LINE_CAP_BUTT)
        c.set_line_join(cairo.LINE_JOIN_BEVEL)
        return c

    def mask(self, layer):
        s = self.surfaces.get(layer)
        if s is None:
            return np.zeros((H, W), bool)
        s.flush()
        a = np.ndarray((H, s.get_stride()), np.uint8, s.get_data())[:, :W]
        return a >= 128


def polygon(c, pts):
    c.move_to(*pts[0])
    for p in pts[1:]:
        c.line_to(*p)
    c.close_path()


def circle_points(x, y, d):
    # A circle is drawn as the 36-sided polygon of the graphics core's ellipse table.
    r = d / 2
    return [(x + r * math.cos(2 * math.pi * i / 36), y + r * math.sin(2 * math.pi * i / 36)) for i in range(36)]


def ring(L, layer, x, y, d, width=1.0):
    c = L.ctx(layer)
    polygon(c, circle_points(x, y, d))
    c.set_line_width(width)
    c.stroke()


def disc(L, layer, x, y, d):
    c = L.ctx(layer)
    polygon(c, circle_points(x, y, d))
    c.fill()


def line(L, layer, x1, y1, x2, y2, width=1.0):
    c = L.ctx(layer)
    c.move_to(x1, y1)
    c.line_to(x2, y2)
    c.set_line_width(width)
    c.stroke()


def dashed_ring(L, x, y, radius, dashes):
    # n dashes at a 6-unit pitch, each a third of its share of the circle.
    if dashes < 1:
        return
    c = L.ctx("dashed_rings")
    step = 2 * math.pi / dashes
    for i in range(dashes):
        a = step * i
        c.move_to(x + math.cos(a) * radius, y + math.sin(a) * radius)
        c.line_to(x + math.cos(a + step / 3) * radius, y + math.sin(a + step / 3) * radius)
    c.set_line_width(1)
    c.stroke()


def half_ring_distance(radius, curve):
    h = 0.5 if abs(curve) < 0.0001 else math.log((math.exp(-curve) + 1) * 0.5) / -curve
    return radius * (1 - h)


def dash_count(d):
    return max(8, int(d * 2 * math.pi / 6)) if d > 0 else 0


def icon(L, x, y):
    disc(L, "discs", x, y, ICON)
    c = L.ctx("icons")
    c.rectangle(x - ICON / 2, y - ICON / 2, ICON, ICON)
    c.fill()


def weight(dx, dy, radius, curve):
    """The shared distance law of listeners and manipulators: 1 at the centre, 0 from the rim."""
    if radius <= 0:
        return 0.0
    d2 = dx * dx + dy * dy
    if d2 >= radius * radius:
        return 0.0
    t = min(max(1 - math.sqrt(d2) / radius, 0.0), 1.0)
    if abs(curve) >= 0.0001:
        t = min(math.expm1(-curve * t) / math.expm1(-curve), 1.0)
    return max(t, 0.0)


class Font:
    """Pixel metrics of the caption font at 24 px, from the font file's tables."""

    def __init__(self, path, size):
        from fontTools.ttLib import TTFont

        f = TTFont(path)
        self.scale = size / f["head"].unitsPerEm
        self.ascent = math.ceil(f["hhea"].ascent * self.scale)
        self.descent = math.ceil(-f["hhea"].descent * self.scale)
        self.cmap = f.getBestCmap()
        self.hmtx = f["hmtx"]
        self.glyf = f["glyf"]

    def advance(self, name):
        # HarfBuzz's advance at this size, which keeps its fraction (14.4 px for this font).
        return self.hmtx[name][0] * self.scale

    def width(self, text):
        return sum(self.advance(self.cmap[ord(ch)]) for ch in text)

    def ink_box(self, text, x, baseline):
        """The box of the inked pixels of a line drawn with its pen at (x, baseline), or None."""
        box = None
        pen = x
        for ch in text:
            name = self.cmap[ord(ch)]
            g = self.glyf[name]
            if getattr(g, "numberOfContours", 0) != 0 and hasattr(g, "xMin"):
                b = (pen + g.xMin * self.scale, baseline - g.yMax * self.scale,
                     pen + g.xMax * self.scale, baseline - g.yMin * self.scale)
                box = b if box is None else (min(box[0], b[0]), min(box[1], b[1]), max(box[2], b[2]),
                                             max(box[3], b[3]))
            pen += self.advance(name)
        return box


def split_lines(text):
    lines, pos, n = [], 0, len(text)
    while pos < n:
        end = min(n, pos + 40)
        if pos + 40 < n:
            while end < n and text[end] == " ":
                end += 1
        lines.append(text[pos:end])
        pos = end
    return lines or [""]


def expected(scene, font, antialias=cairo.ANTIALIAS_DEFAULT):
    """Draws the scene from its file by the drawing rules; returns the layers and the text boxes."""
    L = Layers(antialias)
    texts = []
    gens = scene["generators"]

    def pos(e, key="position"):
        return e[key]["x"], e[key]["y"]

    for g in gens:
        x, y = pos(g)
        r = g.get("radius", 50)
        ring(L, "circles", x, y, 2 * r)
        d = half_ring_distance(r, g.get("curve", 0))
        dashed_ring(L, x, y, d, dash_count(d))
        icon(L, x, y)
        if g["type"] == "generator_room":
            label = g.get("name") or "ROOM[%03d]" % g["id"]
            lines = [label] + (["NO LISTENER"] if not g["room"].get("listeners") else [])
            for i, t in enumerate(lines):
                base = y + 24 + 4 + font.ascent + i * (font.ascent + font.descent)
                texts.append((t, font.ink_box(t, x - font.width(t) / 2, base)))

    for li in scene["listeners"]:
        x, y = pos(li)
        for g in gens:
            gx, gy = pos(g)
            if weight(x - gx, y - gy, g.get("radius", 50), g.get("curve", 0)) > 0:
                line(L, "links", x, y, gx, gy)
        icon(L, x, y)
        if li["type"] == "listener_stereo":
            a = math.radians(li.get("orientation", 0) % 360)
            hx, hy = math.sin(a), -math.cos(a)
            line(L, "marks", x + 28 * hx, y + 28 * hy, x + 48 * hx, y + 48 * hy, 4)
            line(L, "marks", x - 28 * hx, y - 28 * hy, x - 34.666668 * hx, y - 34.666668 * hy, 4)

    for t in scene["transporters"]:
        if t["type"] == "transporter_circle":
            x, y = pos(t)
            r = t.get("radius", 100)
            th = math.radians(t.get("rotation", 0) - 90)
            line(L, "marks", x + (r + 10) * math.cos(th), y + (r + 10) * math.sin(th),
                 x + (r - 10) * math.cos(th), y + (r - 10) * math.sin(th), 4)
            ring(L, "circles", x, y, 2 * r)
            icon(L, x, y)
        elif t["type"] == "transporter_ab":
            (ax, ay), (bx, by) = pos(t, "position_a"), pos(t, "position_b")
            line(L, "paths", ax, ay, bx, by)
            icon(L, ax, ay)
            icon(L, bx, by)
            ring(L, "circles", ax, ay, 20)
        elif t["type"] == "transporter_path":
            pts = [(p["x"], p["y"]) for p in t["points"]]
            for p, q in zip(pts, pts[1:]):
                line(L, "paths", *p, *q)
            if len(pts) >= 3 and t.get("closed", True):
                line(L, "paths", *pts[-1], *pts[0])
            for p in pts:
                icon(L, *p)
            if pts:
                ring(L, "circles", *pts[0], 20)

    targets = {"manipulator_pitch": 0, "manipulator_radius": 1, "manipulator_cutoff": 2,
               "manipulator_volume": 3, "manipulator_q": 4}
    for m in scene["manipulators"]:
        x, y = pos(m)
        r = m.get("radius", 100)
        if m["type"] == "manipulator_trigger":
            reached = [g for g in gens if g.get("playback") == "TRIGGERED"
                       and (x - pos(g)[0]) ** 2 + (y - pos(g)[1]) ** 2 < r * r]
            for g in reached:
                line(L, "links", x, y, *pos(g))
            if reached:  # more generators than in the frame before: the flash starts
                disc(L, "flash", x, y, 2 * r)
        else:
            curve = m.get("curve", 0)
            for g in gens:
                if targets[m["type"]] == 0 and g["type"] == "generator_room":
                    continue  # a room has no pitch to move
                gx, gy = pos(g)
                if weight(gx - x, gy - y, r, curve) > 0:
                    line(L, "links", x, y, gx, gy)
            d = half_ring_distance(r, curve)
            dashed_ring(L, x, y, d, dash_count(d))
        ring(L, "circles", x, y, 2 * r)
        icon(L, x, y)

    for cm in scene["comments"]:
        x, y = pos(cm)
        shown = cm.get("text") or "/* */"
        lines = split_lines(shown)
        h = font.ascent + font.descent
        w = max(font.width(s.rstrip(" ")) for s in lines) + 16
        bh = h * len(lines) + 16
        c = L.ctx("boxes")
        c.rectangle(x, y, w, bh)
        c.fill_preserve()
        c.set_line_width(1)
        c.stroke()
        for i, s in enumerate(lines):
            texts.append((s, font.ink_box(s, x + 8, y + 8 + h * i + font.ascent)))
    return L, texts


def drawn(probe_json):
    """Rasterises the program's triangles per layer; returns the layers and the text boxes."""
    L = Layers()
    boxes = []
    for shape in probe_json["shapes"]:
        v = shape["triangles"]
        pts = [(v[i], v[i + 1]) for i in range(0, len(v), 2)]
        if shape["layer"] == "text":
            xs, ys = [p[0] for p in pts], [p[1] for p in pts]
            boxes.append((min(xs), min(ys), max(xs), max(ys)))
            continue
        c = L.ctx(shape["layer"])
        c.set_fill_rule(cairo.FILL_RULE_WINDING)
        for k in range(0, len(pts) - 2, 3):
            a, b, d = pts[k], pts[k + 1], pts[k + 2]
            # One orientation for all, so overlapping triangles never cancel.
            if (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]) < 0:
                b, d = d, b
            polygon(c, [a, b, d])
        c.fill()
    return L, boxes


def rendered(probe, scene_path, names):
    """Layers from the real renderer's images, one per layer; returns them and the text boxes."""
    L = Layers()
    with tempfile.TemporaryDirectory() as tmp:
        def whole_run():
            out = tempfile.mkdtemp(dir=tmp)
            return out, subprocess.run([probe, scene_path, out], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        # Made again, into a folder of its own, while its leak check's tracer crashed at the exit (no finding).
        out, done = leak_tracer.again_while_the_tracer_crashed(whole_run, lambda result: result[1].stderr)
        sys.stderr.buffer.write(done.stderr)
        sys.stderr.buffer.flush()
        done.check_returncode()
        with open(os.path.join(out, "text.json")) as f:
            boxes = [tuple(b) for b in json.load(f)]
        for name in names:
            path = os.path.join(out, name + ".png")
            if os.path.exists(path):
                s = cairo.ImageSurface.create_from_png(path)
                c = L.ctx(name)
                c.set_source_surface(s)
                c.paint()
    return L, boxes


def main():
    opengl = sys.argv[1] == "--opengl"
    scene_path = sys.argv[2]
    save = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--save" else None
    if not os.path.exists(FONT):
        print("SKIP: fonts-jetbrains-mono is not installed")
        return 77
    with open(scene_path) as f:
        scene = json.load(f)
    font = Font(FONT, 24)
    want, want_texts = expected(scene, font, cairo.ANTIALIAS_NONE if opengl else cairo.ANTIALIAS_DEFAULT)
    if opengl:
        probe = os.environ.get("KELVANE_SCENE_GL_PROBE", "")
        if not os.access(probe, os.X_OK):
            print("SKIP: no OpenGL graphics can be created here (set KELVANE_SCENE_GL_PROBE to a program that draws "
                  "the scene through the OpenGL renderer, one image per layer)")
            return 77
        got, got_boxes = rendered(probe, scene_path, list(want.surfaces))
    else:
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "probe.json")
            subprocess.run([sys.argv[1], scene_path, out], check=True, stdout=subprocess.DEVNULL)
            with open(out) as f:
                got, got_boxes = drawn(json.load(f))

    failures = 0
    layers = sorted(set(want.surfaces) | set(got.surfaces))
    for layer in layers:
        a, b = want.mask(layer), got.mask(layer)
        union = np.logical_or(a, b).sum()
        iou = np.logical_and(a, b).sum() / union if union else 1.0
        ok = iou >= 0.95
        failures += not ok
        print("%-14s IoU %.4f  (%d / %d px)%s" % (layer, iou, a.sum(), b.sum(), "" if ok else "  FAIL"))
        if save:
            img = np.zeros((H, W, 4), np.uint8)
            img[..., 3] = 255
            img[a, 1] = 255
            img[b, 2] = 255
            s = cairo.ImageSurface.create_for_data(img, cairo.FORMAT_ARGB32, W, H)
            s.write_to_png(os.path.join(save, layer + ".png"))

    for text, box in want_texts:
        match = [g for g in got_boxes if box and all(abs(g[i] - box[i]) <= 2 for i in range(4))]
        ok = len(match) >= 1
        failures += not ok
        print("text %-26r box %s%s" % (text, tuple(round(v, 1) for v in box) if box else None,
                                       "" if ok else "  FAIL; drawn boxes: %s" % got_boxes))
    if len(got_boxes) != len(want_texts):
        print("FAIL: %d text lines drawn, %d expected" % (len(got_boxes), len(want_texts)))
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
