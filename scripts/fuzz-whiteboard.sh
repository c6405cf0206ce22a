#!/usr/bin/env bash
# Builds the whiteboard frame-decoder fuzz target with clang and runs it for a
# bounded time over a copy of the seed corpus. Not part of the test suite.
#   scripts/fuzz-whiteboard.sh [seconds]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "clang++ is needed for libFuzzer" >&2; exit 2; }

dir="$root/build-fuzz"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}"
# The codec and the generated parsers are instrumented too, so coverage
# guides the fuzzer through the message bodies.
san="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >&2
cmake --build "$dir" --target tavla_decode_fuzz --parallel "${QOR_FUZZ_JOBS:-2}" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/tests/whiteboard/fuzz/corpus/* "$work"/
# Crash files go beside the build, not into the corpus copy that is deleted.
artifacts="$dir/artifacts/tavla_decode"
mkdir -p "$artifacts"
cd "$work"
# Any sanitizer report is a crash: UBSan's checks print and go on unless
# told to halt.
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}:halt_on_error=1"
"$dir/bin/tavla_decode_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$work"
