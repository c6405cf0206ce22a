#!/usr/bin/env bash
# Shared by the fuzz scripts: configures the clang fuzz build once, builds
# the named targets and runs each for the given seconds over a copy of the
# folders its CMake entry names (its seed corpus and the inputs that once
# crashed it), read from build-fuzz/fuzz-inputs/<target>.txt. Not part of
# the test suite. Ends non-zero when a target finds a crash.
#   scripts/fuzz-run.sh seconds name...
# A name is the target's, with or without "_fuzz" (tavla_room, stun_fuzz);
# "all" stands for every fuzz target of the tree.
# QOR_FUZZ_JOBS sets the build's parallel jobs (default 2); QOR_FUZZ_PARALLEL
# how many targets run at once (default 1, at most 4). Each run's output is
# kept in build-fuzz/fuzz-logs/<target>.log, crash files in
# build-fuzz/artifacts/<target>/, and a line per target (executions per
# second, and whether it found a crash) in build-fuzz/fuzz-logs/summary.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$1
shift
"$root/scripts/install-deps.sh"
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

names=()
for name in "$@"; do
  if [ "$name" = all ]; then
    for list in "$dir"/fuzz-inputs/*.txt; do names+=("$(basename "$list" .txt)"); done
  else
    names+=("${name%_fuzz}_fuzz")
  fi
done
for target in "${names[@]}"; do
  [ -f "$dir/fuzz-inputs/$target.txt" ] || { echo "no fuzz target $target" >&2; exit 2; }
done
cmake --build "$dir" --target "${names[@]}" --parallel "${QOR_FUZZ_JOBS:-2}" >&2

# Any sanitizer report is a crash: UBSan's checks print and go on unless
# told to halt (last, so that it holds whatever the caller set).
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}:halt_on_error=1"
logs="$dir/fuzz-logs"
mkdir -p "$logs"
summary="$logs/summary.txt"

# Inputs grow to 64 KiB, or to the largest seed or crash input of the
# target: a limit below one would cut it and never reach what it once broke.
min_max_len=65536

# One target: a corpus copy of its folders, the run, its summary line.
fuzz_one() {
  local target=$1 work artifacts status=0 execs max_len=$min_max_len size file
  work=$(mktemp -d)
  artifacts="$dir/artifacts/${target%_fuzz}"
  mkdir -p "$artifacts"
  while IFS= read -r folder; do
    if [ -n "$folder" ] && [ -d "$folder" ] && [ -n "$(ls -A "$folder")" ]; then cp "$folder"/* "$work"/; fi
  done < "$dir/fuzz-inputs/$target.txt"
  for file in "$work"/*; do
    [ -f "$file" ] || continue
    size=$(stat -c %s "$file")
    [ "$size" -le "$max_len" ] || max_len=$size
  done
  echo "== $target ($seconds s)" >&2
  # Crash files go beside the build, not into the corpus copy that is deleted.
  (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$dir/bin/$target" -max_total_time="$seconds" \
      -max_len="$max_len" -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$work") \
      >"$logs/$target.log" 2>&1 || status=1
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$target.log" | tail -n1)
  if [ $status -eq 0 ]; then
    echo "$target ${execs:-?} execs/s, no report" | tee -a "$summary" >&2
  else
    echo "$target ${execs:-?} execs/s, FOUND A CRASH: $artifacts, $logs/$target.log" | tee -a "$summary" >&2
  fi
  rm -rf "$work"
  return $status
}

parallel=${QOR_FUZZ_PARALLEL:-1}
[ "$parallel" -ge 1 ] 2>/dev/null || parallel=1
[ "$parallel" -le 4 ] || parallel=4
status=0
running=0
for target in "${names[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
