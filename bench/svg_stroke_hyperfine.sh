#!/usr/bin/env bash
# A stroked polyline of random points across a 1024 × 1024 document, whose edges cross on nearly every row, drawn
# by the SVG-to-PNG tool (svg_to_png) and by rsvg-convert, both under hyperfine. Run after a release build:
#   bash bench/svg_stroke_hyperfine.sh [build/release] [points...]
# rsvg-convert takes about 100 s for 30,000 points, so each command runs once.
set -euo pipefail
build=$(realpath "${1:-build/release}")
shift || true
counts=${*:-3000 10000 30000}
tool=$build/bench/svg_to_png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in $counts; do
  python3 - "$n" "$work/crossing.svg" <<'PY'
import random, sys
n, out = int(sys.argv[1]), sys.argv[2]
rng = random.Random(47)
points = " ".join("%.1f,%.1f" % (rng.uniform(0, 1024), rng.uniform(0, 1024)) for _ in range(n))
with open(out, "w") as f:
    f.write('<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024"><polyline points="%s" fill="none" '
            'stroke="#222" stroke-width="1.5" stroke-linejoin="round"/></svg>\n' % points)
PY
  echo "== $n crossing stroked points"
  hyperfine --runs 1 --export-json "$work/times.json" \
    -n "svg_to_png ($n)" "$tool $work/crossing.svg $work/ours.png" \
    -n "rsvg-convert ($n)" "rsvg-convert $work/crossing.svg -o $work/rsvg.png" > /dev/null
  python3 - "$work/times.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for r in results:
    print("  %-28s %8.2f s (user %.2f s)" % (r["command"], r["mean"], r["user"]))
print("  ratio of CPU time (ours / rsvg-convert): %.2f" % (results[0]["user"] / results[1]["user"]))
PY
done
