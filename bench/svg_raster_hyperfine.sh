#!/usr/bin/env bash
# The SVG-to-PNG tool (svg_to_png: loadSVGImage, then saveImage) beside `rsvg-convert -w WIDTH` of the same files,
# both under hyperfine, over the W3C reftests subset and the first 200 Adwaita icons of librsvg2-tests at 256, 1024
# and 2048 pixels across. Each timed command starts one process per file of its set; the time per file is the set's
# time divided by its file count. Run after a release build:
#   bash bench/svg_raster_hyperfine.sh [build/release] [sizes...]
set -euo pipefail
build=$(realpath "${1:-build/release}")
shift || true
sizes=${*:-256 1024 2048}
tool=$build/bench/svg_to_png
fixtures=/usr/libexec/installed-tests/RSVG/fixtures/reftests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
categories='coords-trans|coords-viewattr|paths-data|pservers-grad|painting-stroke|painting-control|styling-css|shapes-intro|struct-group|types-basic'
ls "$fixtures"/svg1.1/*.svg | grep -E "/($categories)-" > "$work/w3c.txt"
ls "$fixtures"/adwaita/*.svg | sed -n 1,200p > "$work/adwaita.txt"
for size in $sizes; do
  # The larger pictures take long enough that fewer runs still measure well.
  runs=3
  warmup=1
  if [ "$size" -gt 256 ]; then runs=2; warmup=0; fi
  for set in w3c adwaita; do
    count=$(wc -l < "$work/$set.txt")
    printf 'while read -r f; do "%s" "$f" %s/ours.png %s || true; done < %s\n' "$tool" "$work" "$size" \
      "$work/$set.txt" > "$work/ours-$set.sh"
    printf 'while read -r f; do rsvg-convert -w %s "$f" -o %s/rsvg.png 2> /dev/null || true; done < %s\n' "$size" \
      "$work" "$work/$set.txt" > "$work/rsvg-$set.sh"
    echo "== $set at $size px: $count files"
    hyperfine --warmup "$warmup" --runs "$runs" --export-json "$work/$set.json" \
      -n "svg_to_png ($set, $size)" "bash $work/ours-$set.sh" \
      -n "rsvg-convert -w $size ($set)" "bash $work/rsvg-$set.sh" > /dev/null
    python3 - "$work/$set.json" "$count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count = int(sys.argv[2])
for r in results:
    print("  %-36s %8.2f ms per file (± %.2f)" % (r["command"], 1000 * r["mean"] / count, 1000 * r["stddev"] / count))
print("  ratio (ours / rsvg-convert): %.2f" % (results[0]["mean"] / results[1]["mean"]))
PY
  done
done
