#!/usr/bin/env python3
"""Fills and stroke outlines from the probe, rasterised with cairo beside cairo's own even-odd fill and stroke
of the same input: the pictures must agree (intersection over union)."""
import json
import math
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


def mask(surface):
    surface.flush()
    stride = surface.get_stride()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(SIZE * SCALE, stride)
    return data[:, :SIZE * SCALE] > 127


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


def main():
    probe = sys.argv[1]
    failures = []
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
        ctx.set_line_width(case["weight"])
        ctx.set_line_join(JOINS[case["join"]])
        ctx.set_line_cap(CAPS[case["cap"]])
        # Our limit is the largest turn in degrees; cairo's is the miter length over the width.
        interior = math.radians(180.0 - case["miter_limit"])
        ctx.set_miter_limit(1.0 / math.sin(interior / 2.0))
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
