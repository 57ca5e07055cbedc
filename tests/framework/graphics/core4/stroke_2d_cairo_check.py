#!/usr/bin/env python3
"""Strokes outlined in screen space by the shape processor, mapped back to world space and projected again,
rasterised with cairo beside cairo's own stroke of the projected path: the pictures must agree (intersection
over union), under an orthographic and a perspective camera."""
import json
import math
import os
import subprocess
import sys

# The rasterising helpers of the fill and stroke check (it exits with 77 when pycairo or numpy is missing).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core3"))
import fill_stroke_cairo_check as raster  # noqa: E402

import cairo  # noqa: E402

raster.SIZE = 400  # the probe's surface is 400 x 300
JOINS = {48: cairo.LINE_JOIN_BEVEL, 49: cairo.LINE_JOIN_MITER, 50: cairo.LINE_JOIN_ROUND}


def stroke_mask(case):
    surface, ctx = raster.canvas()
    ctx.set_line_width(case["weight"])
    ctx.set_line_join(JOINS[case["join"]])
    ctx.set_line_cap(raster.CAPS[case["cap"]])
    # Our limit is the largest turn in degrees; cairo's is the miter length over the width.
    interior = math.radians(180.0 - case["miter_limit"])
    ctx.set_miter_limit(1.0 / math.sin(interior / 2.0))
    raster.path(ctx, case["path"], False)
    ctx.stroke()
    return raster.mask(surface)


def main():
    failures = []
    for case in json.loads(subprocess.check_output([sys.argv[1]])):
        score = raster.iou(raster.triangles_mask(case["triangles"]), stroke_mask(case))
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
