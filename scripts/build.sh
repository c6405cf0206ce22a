#!/usr/bin/env bash
# Configures and builds one build type: scripts/build.sh [--sanitize] [TARGET...]
# (every target when none is named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

type=RelWithDebInfo dir="$root/build" options=()
if [ "${1:-}" = "--sanitize" ]; then
  # Benchmarks are timed in the normal build only; leaving them out here
  # keeps the sanitizer tree a third smaller.
  type=Sanitize dir="$root/build-sanitize" options=(-DQOR_BUILD_BENCH=OFF)
  shift
fi
targets=()
[ $# -eq 0 ] || targets=(--target "$@")

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}"
# Checkouts in other directories share the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
# Configured once: after that the build itself re-runs CMake when a list
# changes, so a build with nothing changed does nothing.
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${options[@]}" >&2
fi
cmake --build "$dir" --parallel "${JOBS:-$(nproc)}" "${targets[@]}" >&2
echo "$dir"
