#!/usr/bin/env bash
# The paragraph example (2,000 characters laid out and composited to a PNG) beside hb-view drawing the same
# wrapped lines at the same size, timed by hyperfine. Run from the repository after a release build:
#   bash bench/text_paragraph_hyperfine.sh [build/release]
set -euo pipefail
build=${1:-build/release}
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
tool=$build/examples/text_paragraph
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
KELVANE_PRINT_LINES=1 "$tool" "$font" 16 600 "$work/ours.png" > "$work/lines.txt"
hyperfine --warmup 3 --export-markdown "$work/report.md" \
  "$tool $font 16 600 $work/ours.png" \
  "hb-view --font-funcs=ft --font-size=16 --features=-liga,-clig,-dlig,-calt -O png -o $work/hb.png $font --text-file=$work/lines.txt"
cat "$work/report.md"
