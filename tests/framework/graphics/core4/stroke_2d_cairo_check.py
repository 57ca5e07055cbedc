#!/usr/bin/env python3
"""Strokes outlined in screen space by the shape processor, mapped back to world space and projected again,
rasterised with cairo beside cairo's own stroke of the projected path: the pictures must agree (intersection
over union), under an orthographic and a perspective camera."""
import json
import math
import subprocess
import sys

try:
    import cairo
    import numpy as np
except ImportError:
    sys.exit(77)

WIDTH, HEIGHT = 400, 300
SCALE = 4  # rasterise at 4x so that edge pixels weigh little
JOINS = {48: cairo.LINE_JOIN_BEVEL, 49: cairo.LINE_JOIN_MITER, 50: cairo.LINE_JOIN_ROUND}
CAPS = {64: cairo.LINE_CAP_BUTT, 65: cairo.LINE_CAP_SQUARE, 50: cairo.LINE_CAP_ROUND}


def canvas():
    surface = cairo.ImageSurface(cairo.FORMAT_A8, WIDTH * SCALE, HEIGHT * SCALE)
    ctx = cairo.Context(surface)
    ctx.scale(SCALE, SCALE)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    return surface, ctx


def mask(surface):
    surface.flush()
    data = np.frombuffer(surface.get_data(), dtype=np.uint8).reshape(HEIGHT * SCALE, surface.get_stride())
    return data[:, :WIDTH * SCALE] > 127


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


def stroke_mask(case):
    surface, ctx = canvas()
    ctx.set_line_width(case["weight"])
    ctx.set_line_join(JOINS[case["join"]])
    ctx.set_line_cap(CAPS[case["cap"]])
    # Our limit is the largest turn in degrees; cairo's is the miter length over the width.
    interior = math.radians(180.0 - case["miter_limit"])
    ctx.set_miter_limit(1.0 / math.sin(interior / 2.0))
    ctx.move_to(*case["path"][0])
    for p in case["path"][1:]:
        ctx.line_to(*p)
    ctx.stroke()
    return mask(surface)


def main():
    failures = []
    for case in json.loads(subprocess.check_output([sys.argv[1]])):
        ours, reference = triangles_mask(case["triangles"]), stroke_mask(case)
        union = np.logical_or(ours, reference).sum()
        score = np.logical_and(ours, reference).sum() / union if union else 0.0
        name = f"{case['name']} join {case['join']}"
        print(f"{name}: IoU {score:.4f}")
        if score < 0.98:
            failures.append(name)
    if failures:
        print("below 0.98:", ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
