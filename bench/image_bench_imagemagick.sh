#!/bin/sh
# The operations of image_bench.cpp timed by ImageMagick on one thread, on a 1920 x 1080 picture. Blur uses
# -blur, the separable Gaussian; -gaussian-blur (the accuracy oracle of the tests) convolves in two dimensions.
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
convert -size 1920x1080 -seed 7 plasma: -alpha set "$dir/in.png"
convert "$dir/in.png" "$dir/in.mpc"
run() {
  label=$1
  shift
  printf '%-22s ' "$label"
  convert -limit thread 1 "$dir/in.mpc" "$@" -bench 5 null: 2>&1 | awk '/Performance/ {t=$0} END {print t}'
}
run "blur sigma 1" -blur 0x1
run "blur sigma 4" -blur 0x4
run "blur sigma 10" -blur 0x10
run "resize 50 %" -colorspace RGB -filter Mitchell -resize 960x540! -colorspace sRGB
run "resize 200 %" -colorspace RGB -filter Mitchell -resize 3840x2160! -colorspace sRGB
run "multiply" "$dir/in.mpc" -compose Multiply -composite
run "gray" -grayscale Rec601Luma
run "erode" -morphology Erode Diamond:1
