#!/bin/sh
# Start-up time and peak memory of the viewer on a private Xvfb, with
# ImageMagick's `animate` on the same 24 JPEG files for comparison.
# Needs: Xvfb (package xvfb), animate (package imagemagick), and a build with
# the benchmarks (bench/startup_probe next to engine-viewer).
#
# usage: bench/startup.sh [BUILD_DIR] [startup_probe options...]
#   e.g. bench/startup.sh build --runs 20 --animate-runs 5
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$root/build
case "${1:-}" in
  ""|-*) ;;
  *) build=$1; shift ;;
esac

fail() { echo "startup.sh: $*" >&2; exit 2; }

command -v Xvfb >/dev/null 2>&1 || fail "Xvfb not found; install the Debian package xvfb"
command -v animate >/dev/null 2>&1 || fail "animate not found; install the Debian package imagemagick"
[ -x "$build/engine-viewer" ] || fail "no $build/engine-viewer; build the project first"
[ -x "$build/bench/startup_probe" ] ||
  fail "no $build/bench/startup_probe; configure with Google Benchmark installed (libbenchmark-dev) and build"

exec "$build/bench/startup_probe" "$build/engine-viewer" --runs 10 \
  --animate "$root/assets/frames" --animate-runs 5 "$@"
