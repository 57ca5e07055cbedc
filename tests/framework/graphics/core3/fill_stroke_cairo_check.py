#!/usr/bin/env python3
"""Fills and stroke outlines from the probe, rasterised with cairo beside cairo's own even-odd fill and stroke
of the same input: the pictures must agree (intersection over union). The joins, with and without repeated
points, and sharp turns beside segments of a few pixels at wide weights are held to more: every pixel cairo's
stroke covers fully must be covered and every pixel it leaves empty must stay empty. With KELVANE_STROKE_PICTURES=folder each join case is also written there as a PNG: cairo's
stroke in grey, ours in green, pixels missing in red, pixels too many in blue."""
import json
import math
import os
import subprocess
import sys

try:
    import cairo
    import numpy as np
except ImportError:
    sys.exit(77)

SIZE = 200
SCALE = 4  # rasterise at 4x so that edge pixels weigh little
JOINS = {48: cairo.LINE_JOIN_BEVEL, 49: cairo.LINE_JOIN_MITER, 50: cairo.LINE_JOIN_ROUND,
         52: cairo.LINE_JOIN_BEVEL, 53: cairo.LINE_JOIN_MITER}
CAPS = {64: cairo.LINE_CAP_BUTT, 65: cairo.LINE_CAP_SQUARE, 50: cairo.LINE_CAP_ROUND}


def canvas():
    surface = cairo.ImageSurface(cairo.FORMAT_A8, SIZE * SCALE, SIZE * SCALE)
    ctx = cairo.Context(surface)
    ctx.scale(SCALE, SCALE)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    return surface, ctx


def coverage_of(surface):
    """An A8 surface's bytes as rows of coverage, 0 to 255."""
    surface.flush()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(surface.get_height(), surface.get_stride())
    return data[:, :surface.get_width()].copy()


def mask(surface):
    return coverage_of(surface) > 127


def triangles_mask(triangles):
    surface, ctx = canvas()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    for i in range(0, len(triangles) - 2, 3):
        ctx.move_to(*triangles[i])
        ctx.line_to(*triangles[i + 1])
        ctx.line_to(*triangles[i + 2])
        ctx.close_path()
        ctx.fill()
    return mask(surface)


def path(ctx, points, closed):
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    if closed:
        ctx.close_path()


def iou(a, b):
    union = np.logical_or(a, b).sum()
    return np.logical_and(a, b).sum() / union if union else 1.0


def coverage(ours, reference):
    """The share of the reference that ours covers."""
    return np.logical_and(ours, reference).sum() / max(1, reference.sum())


def set_stroke(ctx, case):
    ctx.set_line_width(case["weight"])
    ctx.set_line_join(JOINS.get(case["join"], cairo.LINE_JOIN_BEVEL))
    ctx.set_line_cap(CAPS[case["cap"]])
    # Our limit is the largest turn in degrees; cairo's is the miter length over the width.
    interior = math.radians(180.0 - case["miter_limit"])
    ctx.set_miter_limit(1.0 / math.sin(interior / 2.0))


JOIN_SCALE = 2


def join_reference(case):
    """cairo's antialiased stroke as coverage 0 to 255; without a join (NONE) each segment is stroked alone."""
    surface = cairo.ImageSurface(cairo.FORMAT_A8, SIZE * JOIN_SCALE, SIZE * JOIN_SCALE)
    ctx = cairo.Context(surface)
    ctx.scale(JOIN_SCALE, JOIN_SCALE)
    set_stroke(ctx, case)
    points = case["points"]
    if case["join"] == 51:
        pairs = list(zip(points, points[1:])) + ([(points[-1], points[0])] if case["closed"] else [])
        for a, b in pairs:
            path(ctx, [a, b], False)
            ctx.stroke()
    else:
        path(ctx, points, case["closed"])
        ctx.stroke()
    return coverage_of(surface)


def centres_covered(triangles):
    """The pixels whose centres our triangles cover."""
    surface = cairo.ImageSurface(cairo.FORMAT_A8, SIZE * JOIN_SCALE, SIZE * JOIN_SCALE)
    ctx = cairo.Context(surface)
    ctx.scale(JOIN_SCALE, JOIN_SCALE)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    for i in range(0, len(triangles) - 2, 3):
        path(ctx, triangles[i:i + 3], True)
        ctx.fill()
    return mask(surface)


def write_picture(folder, name, reference, ours, missing, extra):
    rgb = np.full(reference.shape + (4,), 255, dtype=np.uint8)
    grey = 255 - reference // 2
    for channel in range(3):
        rgb[..., channel] = grey
    rgb[ours] = (rgb[ours] * 0.5 + np.array([0, 160, 0, 255]) * 0.5).astype(np.uint8)
    rgb[missing] = (0, 0, 255, 255)  # cairo's bytes are B, G, R, A
    rgb[extra] = (255, 0, 0, 255)
    surface = cairo.ImageSurface.create_for_data(memoryview(np.ascontiguousarray(rgb)), cairo.FORMAT_RGB24,
                                                 rgb.shape[1], rgb.shape[0])
    surface.write_to_png(os.path.join(folder, name.replace(" ", "_").replace(",", "") + ".png"))


JOIN_NAMES = {48: "BEVEL", 49: "MITER", 50: "ROUND", 51: "NONE", 52: "BEVEL_FAST", 53: "MITER_FAST"}


def check_joins(probe, command):
    failures = []
    folder = os.environ.get("KELVANE_STROKE_PICTURES")
    for case in json.loads(subprocess.check_output([probe, command])):
        reference = join_reference(case)
        ours = centres_covered(case["triangles"])
        missing = (reference == 255) & ~ours
        extra = (reference == 0) & ours
        name = f"{case['program']} {JOIN_NAMES[case['join']]} {case['name']}"
        if command == "short":
            shortest = min(math.dist(a, b) for a, b in zip(case["points"], case["points"][1:]))
            name += f" {case['weight']:g} wide, {shortest:.0f} px segment"
        print(f"join {name}: {missing.sum()} pixels missing, {extra.sum()} too many")
        if missing.any() or extra.any():
            failures.append(name)
        if folder:
            write_picture(folder, name, reference, ours, missing, extra)
    return failures


def main():
    probe = sys.argv[1]
    failures = check_joins(probe, "joins") + check_joins(probe, "short")
    for case in json.loads(subprocess.check_output([probe, "fills"])):
        surface, ctx = canvas()
        ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
        path(ctx, case["polygon"], True)
        ctx.fill()
        score = iou(triangles_mask(case["triangles"]), mask(surface))
        print(f"fill {case['name']}: IoU {score:.4f}")
        if score < 0.99:
            failures.append(case["name"])
    for case in json.loads(subprocess.check_output([probe, "strokes"])):
        surface, ctx = canvas()
        set_stroke(ctx, case)
        path(ctx, case["points"], case["closed"])
        ctx.stroke()
        reference = mask(surface)
        ours = triangles_mask(case["triangles"])
        name = f"stroke {case['name']} join {case['join']} cap {case['cap']}"
        if case["join"] in (52, 53):
            score = coverage(ours, reference)
            print(f"{name}: covers {score:.4f} of cairo")
            limit = 0.95
        else:
            score = iou(ours, reference)
            print(f"{name}: IoU {score:.4f}")
            limit = 0.98
        if score < limit:
            failures.append(name)
    if failures:
        print("below the limit:", ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
