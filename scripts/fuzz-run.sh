#!/usr/bin/env bash
# Shared by the fuzz scripts: configures the clang fuzz build once, builds
# the named targets (<name>_fuzz) and runs each for the given seconds over a
# copy of tests/fuzz/corpus/<name> and the inputs that once crashed it
# (tests/fuzz/crashes/<name>). Ends non-zero when a target finds a crash.
#   scripts/fuzz-run.sh seconds name...
# QOR_FUZZ_JOBS sets the build's parallel jobs (default 2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$1
shift
command -v clang++ >/dev/null || { echo "clang++ is needed for libFuzzer" >&2; exit 2; }

dir="$root/build-fuzz"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}"
# The code under test is instrumented too, so coverage guides the fuzzer.
san="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQOR_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >&2
targets=()
for name in "$@"; do targets+=("${name}_fuzz"); done
cmake --build "$dir" --target "${targets[@]}" --parallel "${QOR_FUZZ_JOBS:-2}" >&2

# Any sanitizer report is a crash: UBSan's checks print and go on unless
# told to halt (last, so that it holds whatever the caller set).
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}:halt_on_error=1"
status=0
for name in "$@"; do
  work=$(mktemp -d)
  artifacts="$dir/artifacts/$name"
  mkdir -p "$artifacts"
  cp "$root/tests/fuzz/corpus/$name"/* "$work"/
  if [ -d "$root/tests/fuzz/crashes/$name" ]; then cp "$root/tests/fuzz/crashes/$name"/* "$work"/; fi
  echo "== $name ($seconds s)" >&2
  # Crash files go beside the build, not into the corpus copy that is deleted.
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$dir/bin/${name}_fuzz" -max_total_time="$seconds" \
        -max_len=65536 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work"); then
    echo "== $name found a crash: $artifacts" >&2
    status=1
  fi
  rm -rf "$work"
done
exit $status
