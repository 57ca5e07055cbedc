#!/usr/bin/env bash
# The one-file SVG parser (svg_parse_file) beside `rsvg-convert -w 1 -h 1` of the same files, both under hyperfine,
# over the W3C reftests subset and the Adwaita icons of librsvg2-tests. Each timed command starts one process per
# file of its set; the time per file is the set's time divided by its file count. Run after a release build:
#   bash bench/svg_parse_hyperfine.sh [build/release]
set -euo pipefail
build=$(realpath "${1:-build/release}")
tool=$build/bench/svg_parse_file
fixtures=/usr/libexec/installed-tests/RSVG/fixtures/reftests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
categories='coords-trans|coords-viewattr|paths-data|pservers-grad|painting-stroke|painting-control|styling-css|shapes-intro|struct-group|types-basic'
ls "$fixtures"/svg1.1/*.svg | grep -E "/($categories)-" > "$work/w3c.txt"
ls "$fixtures"/adwaita/*.svg > "$work/adwaita.txt"
for set in w3c adwaita; do
  count=$(wc -l < "$work/$set.txt")
  printf 'while read -r f; do "%s" "$f" > /dev/null || true; done < %s\n' "$tool" "$work/$set.txt" > "$work/ours-$set.sh"
  printf 'while read -r f; do rsvg-convert -w 1 -h 1 "$f" -o /dev/null 2> /dev/null || true; done < %s\n' "$work/$set.txt" \
    > "$work/rsvg-$set.sh"
  echo "== $set: $count files"
  hyperfine --warmup 1 --runs 3 --export-json "$work/$set.json" \
    -n "svg_parse_file ($set)" "bash $work/ours-$set.sh" -n "rsvg-convert -w 1 -h 1 ($set)" "bash $work/rsvg-$set.sh"
  python3 - "$work/$set.json" "$count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count = int(sys.argv[2])
for r in results:
    print("  %-32s %.3f ms per file" % (r["command"], 1000 * r["mean"] / count))
print("  ratio (ours / rsvg-convert): %.2f" % (results[0]["mean"] / results[1]["mean"]))
PY
done
