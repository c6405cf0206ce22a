#!/usr/bin/env bash
# Runs tests many copies at once beside a CPU burner per core, to prove a new
# or changed test against a loaded machine before it lands.
#   scripts/stress.sh [--sanitize] [--copies N] [--rounds R] [--filter F]
#                     [--timeout S] [--no-build] PROGRAM[=FILTER]...
# PROGRAM is a test program of build/bin (build-sanitize/bin with
# --sanitize) or a path to one; FILTER a gtest filter for it (default
# --filter's, else every test). Each round starts N copies at once (default
# twice the cores), copy K taking the K-th program in turn; a copy runs each
# test its filter names in a process of its own, as ctest does, so each is
# isolated by the tests' main like in the suite. Rounds default to 3, the
# time-out of one test process to 600 s. The named programs are built first
# (--no-build skips it). Each failed test is printed with its first failing
# lines; the exit code is non-zero if any failed. Every process started here
# is ended however the script ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=0 copies=$((2 * $(nproc))) rounds=3 filter="*" timeout_s=600 build=1
specs=()
usage() { sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=1 ;;
    --copies) copies=${2:?}; shift ;;
    --rounds) rounds=${2:?}; shift ;;
    --filter) filter=${2:?}; shift ;;
    --timeout) timeout_s=${2:?}; shift ;;
    --no-build) build=0 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) specs+=("$1") ;;
  esac
  shift
done
[ ${#specs[@]} -gt 0 ] || usage
[ "$copies" -ge 1 ] && [ "$rounds" -ge 1 ] || usage

dir="$root/build"
if [ $sanitize -eq 1 ]; then
  dir="$root/build-sanitize"
  # As the sanitizer half of scripts/test.sh runs its tests.
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  export QOR_TEST_SLOWDOWN="${QOR_TEST_SLOWDOWN:-3}"
fi

programs=() filters=()
for spec in "${specs[@]}"; do
  program=${spec%%=*} own=$filter
  [ "$program" = "$spec" ] || own=${spec#*=}
  programs+=("$program") filters+=("$own")
done

if [ $build -eq 1 ]; then
  targets=()
  for program in "${programs[@]}"; do
    case "$program" in */*) ;; *) targets+=("$program") ;; esac
  done
  if [ ${#targets[@]} -gt 0 ]; then
    if [ ! -f "$dir/build.ninja" ]; then
      # Configures exactly as the suite's build does.
      "$root/scripts/build.sh" $([ $sanitize -eq 1 ] && echo --sanitize) >/dev/null
    else
      export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}" CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
      cmake --build "$dir" --target "${targets[@]}" --parallel "${JOBS:-$(nproc)}" >&2
    fi
  fi
fi

# Each program's tests, one per line (Suite.Test), listed once.
work=$(mktemp -d "${TMPDIR:-/tmp}/qor-stress.XXXXXX")
pids=()
finish() {
  local status=$? pid
  trap - EXIT INT TERM HUP
  # Copies and burners lead process groups of their own: the group takes
  # whatever a test started too.
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

paths=()
for i in "${!programs[@]}"; do
  path=${programs[$i]}
  case "$path" in */*) ;; *) path="$dir/bin/$path" ;; esac
  [ -x "$path" ] || { echo "no test program $path" >&2; exit 2; }
  paths+=("$path")
  # The list of a test program runs outside any test: no isolation needed.
  "$path" --gtest_list_tests --gtest_filter="${filters[$i]}" 2>/dev/null | awk '
    /^[^ ]/ { suite = $1; next }
    /^  [^ ]/ { print suite $1 }' >"$work/tests.$i"
  [ -s "$work/tests.$i" ] || { echo "${programs[$i]}: no test matches ${filters[$i]}" >&2; exit 2; }
done

cores=$(nproc)
for _ in $(seq "$cores"); do
  setsid sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
  pids+=($!)
done

# copy K R: runs every test of program K mod count, each in its own process;
# a failed test leaves its output as fail.R.K.N.
copy() {
  local k=$1 round=$2 i n=0 name status
  i=$((k % ${#paths[@]}))
  while IFS= read -r name; do
    n=$((n + 1))
    status=0
    timeout --foreground -k 10 "$timeout_s" "${paths[$i]}" --gtest_filter="$name" --gtest_color=no \
      >"$work/out.$round.$k.$n" 2>&1 </dev/null || status=$?
    if [ $status -ne 0 ]; then
      { echo "${programs[$i]} $name: exit code $status"; cat "$work/out.$round.$k.$n"; } >"$work/fail.$round.$k.$n"
    fi
    rm -f "$work/out.$round.$k.$n"
  done <"$work/tests.$i"
}

failed=0
echo "stress: ${#paths[@]} program(s), $copies copies x $rounds rounds beside $cores burners, $(basename "$dir")" >&2
for round in $(seq "$rounds"); do
  started=()
  for k in $(seq 0 $((copies - 1))); do
    setsid bash -c "$(declare -f copy); $(declare -p paths programs work timeout_s); copy $k $round" </dev/null &
    pids+=($!)
    started+=($!)
  done
  for pid in "${started[@]}"; do wait "$pid" || true; done
  count=0
  for file in "$work"/fail."$round".*; do
    [ -f "$file" ] || continue
    count=$((count + 1))
    echo "== round $round copy $(echo "$file" | cut -d. -f3): $(head -n1 "$file")"
    # The lines that say why, as the suite's summary prints them.
    awk 'NR > 1 && /: Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error:|LeakSanitizer|Timeout|terminate called|Segmentation|Aborted/ { keep = 8 }
         NR > 1 && keep > 0 { print "   " $0; keep--; if (++lines >= 40) exit }' "$file"
    if ! grep -qE ': Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error:|LeakSanitizer|terminate called|Segmentation|Aborted' "$file"; then
      tail -n 15 "$file" | sed 's/^/   /'
    fi
  done
  echo "stress: round $round of $rounds: $count failed, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  [ $count -eq 0 ] || failed=1
done
if [ $failed -eq 0 ]; then echo "stress: all passed" >&2; else echo "stress: FAILED" >&2; fi
exit "$failed"
