#!/usr/bin/env bash
# Installs what Kelvane needs to build and run; with --tests also what its tests and benchmarks need.
# Idempotent: when all is in place it only checks and returns.
#
# Debian 12 packages come from apt. SDL3, miniaudio.h and the stb headers are not in Debian 12: their
# upstream tarballs come from Debian 13's *source* packages (a deb-src entry only; a binary entry would let
# apt pull Debian 13's C library into this system). SDL3 is built once per machine into a prefix keyed by
# its version.
set -euo pipefail

PREFIX_ROOT=${KELVANE_DEPS_PREFIX:-/opt/kelvane-deps}
export DEBIAN_FRONTEND=noninteractive

log() { printf 'bootstrap: %s\n' "$*"; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    log "run as root or install sudo"; exit 1
  fi
fi

# What building and running the program need: the compiler and build tools, SDL3's build dependencies, the
# libraries the framework links, Mesa's OpenGL drivers, and the Python with pycairo and the font the build's data
# folder is drawn and copied from.
RUN_PACKAGES=(
  ca-certificates build-essential lld cmake ninja-build ccache pkg-config dpkg-dev xz-utils git
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxfixes-dev libxss-dev libxkbcommon-dev
  libgl-dev libegl-dev libasound2-dev libpulse-dev libdbus-1-dev libudev-dev libgl1-mesa-dri
  libfreetype-dev libharfbuzz-dev libportmidi-dev libpugixml-dev libtinyobjloader-dev libglm-dev
  liboscpack-dev libstb-dev libtess2-tulip-5.4 fonts-jetbrains-mono python3 python3-cairo
)

# What only the test suite, the benchmarks and the fuzz preset need (installed with --tests, which scripts/test
# passes). Tools and oracles for new tests go here.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev rapidjson-dev
  xvfb xauth xdotool mesa-utils apitrace x11-utils imagemagick
  sox python3-numpy python3-scipy jq libxml2-utils locales
  praat pocketsphinx-en-us libsndfile1 clang-format nodejs
  libglu1-mesa-dev
  fonts-dejavu-core libharfbuzz-bin freetype2-demos python3-fonttools hyperfine libcairo2-dev
  liblo-tools alsa-utils
  valgrind
  python3-pywavefront assimp-utils
  python3-svgelements librsvg2-tests librsvg2-bin
  clang-14 libclang-rt-14-dev
  bindfs fuse-overlayfs exfat-fuse exfatprogs python3-fusepy
)

with_tests=0
for arg in "$@"; do
  case "$arg" in
    --tests) with_tests=1 ;;
    *) log "unknown option '$arg' ( --tests adds what the tests and benchmarks need )"; exit 2 ;;
  esac
done
PACKAGES=("${RUN_PACKAGES[@]}")
[ "$with_tests" -eq 0 ] || PACKAGES+=("${TEST_PACKAGES[@]}")

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
apt_updated=0
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  $SUDO apt-get update -qq
  apt_updated=1
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The en_US.UTF-8 locale lets the grouped number forms be tested against a real locale.
if [ "$with_tests" -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  log "generating en_US.UTF-8 locale"
  $SUDO sed -i 's/^# *en_US.UTF-8 UTF-8/en_US.UTF-8 UTF-8/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi

stamp="$PREFIX_ROOT/current/.complete"
if [ -f "$stamp" ] && [ -f "$PREFIX_ROOT/current/include/miniaudio.h" ] \
   && [ -f "$PREFIX_ROOT/current/include/stb/stb_image_resize2.h" ]; then
  log "dependencies present in $(readlink -f "$PREFIX_ROOT/current")"
  exit 0
fi

src_list=/etc/apt/sources.list.d/kelvane-trixie-src.sources
if [ ! -f "$src_list" ]; then
  mirror=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(TARGET_OF)' \
           | awk '$2=="bookworm" && $3=="deb" {print $1; exit}')
  [ -n "$mirror" ] || mirror="http://deb.debian.org/debian/"
  log "adding a source-only entry for Debian 13 ($mirror)"
  $SUDO tee "$src_list" >/dev/null <<SRC
Types: deb-src
URIs: $mirror
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  apt_updated=0
fi
if [ "$apt_updated" -eq 0 ] || ! apt-cache showsrc libsdl3 >/dev/null 2>&1; then
  $SUDO apt-get update -qq
fi

srcver() { apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'; }
sdl_ver=$(srcver libsdl3); ma_ver=$(srcver miniaudio); stb_ver=$(srcver libstb)
[ -n "$sdl_ver" ] && [ -n "$ma_ver" ] && [ -n "$stb_ver" ] || { log "cannot find Debian 13 source packages"; exit 1; }
key=$(printf '%s_%s_%s' "sdl3-$sdl_ver" "miniaudio-$ma_ver" "stb-$stb_ver" | tr -c 'A-Za-z0-9._+-' '_')
prefix="$PREFIX_ROOT/$key"

if [ ! -f "$prefix/.complete" ]; then
  log "building into $prefix"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (
    cd "$work"
    # --tar-only: the upstream tarballs are all that is needed.
    apt-get source --download-only --tar-only -qq libsdl3 miniaudio libstb
    mkdir src
    for t in *.orig.tar.*; do tar -xf "$t" -C src; done
  )
  sdl_src=$(ls -d "$work"/src/SDL3-* | head -1)
  $SUDO mkdir -p "$prefix/include/stb"
  cmake -S "$sdl_src" -B "$work/sdlbuild" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_WAYLAND=OFF -DSDL_VULKAN=OFF -DSDL_STATIC=OFF >/dev/null
  cmake --build "$work/sdlbuild" >/dev/null
  $SUDO cmake --install "$work/sdlbuild" >/dev/null
  ma=$(find "$work/src" -maxdepth 2 -name miniaudio.h | head -1)
  $SUDO install -m 644 "$ma" "$prefix/include/miniaudio.h"
  for h in stb_image.h stb_image_write.h stb_image_resize2.h; do
    f=$(find "$work/src" -maxdepth 3 -name "$h" | head -1)
    [ -n "$f" ] || { log "missing $h in libstb"; exit 1; }
    $SUDO install -m 644 "$f" "$prefix/include/stb/$h"
  done
  $SUDO touch "$prefix/.complete"
fi
$SUDO ln -sfn "$prefix" "$PREFIX_ROOT/current"
$SUDO touch "$PREFIX_ROOT/current/.complete"
log "dependencies ready in $prefix"
