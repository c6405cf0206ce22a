#!/usr/bin/env bash
# Runs tests many copies at once beside a CPU burner per core, to prove a new
# or changed test against a loaded machine before it lands.
#   scripts/stress.sh [--sanitize] [--copies N] [--rounds R] [--filter F]
#                     [--timeout S] [--no-build] PROGRAM[=FILTER]...
# PROGRAM is a test program of build/bin (build-sanitize/bin with
# --sanitize) or a path to one; FILTER a gtest filter for it (default
# --filter's, else every test). Each round starts N copies at once (default
# twice the cores), copy K taking the K-th program in turn; a copy runs each
# test its filter names in a process of its own, as ctest does, in the
# folder ctest runs it in, so each is isolated by the tests' main like in
# the suite. Rounds default to 3, the time-out of one test process to 600 s.
# The named programs are built first (--no-build skips it). Each failed test
# is printed with its first failing lines; the exit code is non-zero if any
# failed. Every process started here is ended however the script ends.
set -euo pipefail
# The whole script is one group, read before any of it runs: an edit of the
# file while it runs changes nothing of the run.
{
root=$(cd "$(dirname "$0")/.." && pwd)

sanitize=0 copies=$((2 * $(nproc))) rounds=3 filter="*" timeout_s=600 build=1
wanted=()
usage() { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
count() { [[ "$1" =~ ^[1-9][0-9]*$ ]] || { echo "$2 wants a positive number, not '$1'" >&2; usage; }; }
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize=1 ;;
    --copies) copies=${2:-}; count "$copies" "$1"; shift ;;
    --rounds) rounds=${2:-}; count "$rounds" "$1"; shift ;;
    --filter) filter=${2:?}; shift ;;
    --timeout) timeout_s=${2:-}; count "$timeout_s" "$1"; shift ;;
    --no-build) build=0 ;;
    -h|--help) usage ;;
    -*) echo "unknown option $1" >&2; usage ;;
    *) wanted+=("$1") ;;
  esac
  shift
done
[ ${#wanted[@]} -gt 0 ] || usage

dir="$root/build"
if [ $sanitize -eq 1 ]; then
  dir="$root/build-sanitize"
  # As the sanitizer half of scripts/test.sh runs its tests.
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  export QOR_TEST_SLOWDOWN="${QOR_TEST_SLOWDOWN:-3}"
fi

programs=() filters=()
for arg in "${wanted[@]}"; do
  program=${arg%%=*} own=$filter
  [ "$program" = "$arg" ] || own=${arg#*=}
  programs+=("$program") filters+=("$own")
done

if [ $build -eq 1 ]; then
  targets=()
  for program in "${programs[@]}"; do
    case "$program" in */*) ;; *) targets+=("$program") ;; esac
  done
  if [ ${#targets[@]} -gt 0 ]; then
    "$root/scripts/install-deps.sh" >&2
    "$root/scripts/build.sh" $([ $sanitize -eq 1 ] && echo --sanitize) "${targets[@]}" >/dev/null
  fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qor-stress.XXXXXX")
guard_pid=
finish() {
  local status=$?
  trap - EXIT INT TERM HUP
  # (Without the shell's word on each process it killed.)
  {
    stop_all "$work"
    [ -z "$guard_pid" ] || kill "$guard_pid" || true
    wait || true
  } 2>/dev/null
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# stop_all WORK: ends what a run started. Burners and the round's copies
# lead a process group each, listed in WORK/burners and WORK/copies (only
# while they run: a number may be given out again later); a copy's running
# test leads a session of its own (with what it started), named in
# WORK/test.K by the test's first process. The copies go first, so that none
# starts another test; the tests are then asked to end, and killed after 5 s.
stop_all() {
  local work=$1 pid file tries left
  for file in "$work/copies" "$work/burners"; do
    [ -f "$file" ] || continue
    while read -r pid; do kill -KILL -- "-$pid" 2>/dev/null || true; done <"$file"
  done
  for tries in $(seq 50); do
    left=0
    for file in "$work"/test.*; do
      [ -s "$file" ] || continue
      pid=$(<"$file")
      kill -0 -- "-$pid" 2>/dev/null || continue
      left=1
      kill "-$([ "$tries" -lt 50 ] && echo TERM || echo KILL)" -- "-$pid" 2>/dev/null || true
    done
    [ $left -eq 1 ] || break
    sleep 0.1
  done
}
# started PID: the start time of a live process (nothing for a zombie or a
# process gone), which a later process of the same number does not share.
started() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  set -- ${stat##*) }
  [ "$1" = Z ] || echo "${20}"
}
# guard SCRIPT WORK: once the script is gone, however it went (a SIGKILL runs
# no trap), ends what it left and removes its folder.
guard() {
  local since
  since=$(started "$1")
  while [ -n "$since" ] && [ "$(started "$1")" = "$since" ]; do sleep 1; done
  stop_all "$2"
  rm -rf "$2"
}
setsid bash -c "$(declare -f stop_all started guard); guard $$ '$work'" </dev/null >/dev/null 2>&1 &
guard_pid=$!

# The folder where ctest runs a program's tests: that of the CMake list
# that registers it (the kits write their logs into it).
folder_of() {
  local list
  list=$(grep -rlF --include=CTestTestfile.cmake -e "/$1[1]_include.cmake\"" -e "\"$dir/bin/$1\"" "$dir" 2>/dev/null |
         head -n1) || true
  if [ -n "$list" ]; then dirname "$list"; else pwd; fi
}

paths=() folders=()
for i in "${!programs[@]}"; do
  path=${programs[$i]}
  case "$path" in
    */*) folders+=("$PWD") ;;
    *) folders+=("$(folder_of "$path")") path="$dir/bin/$path" ;;
  esac
  [ -x "$path" ] || { echo "no test program $path" >&2; exit 2; }
  path=$(realpath "$path")
  paths+=("$path")
  # Each program's tests, one per line (Suite.Test). Listing runs no test:
  # the tests' main makes no isolation for it.
  if ! "$path" --gtest_list_tests --gtest_filter="${filters[$i]}" >"$work/list.$i" 2>"$work/errors.$i"; then
    echo "${programs[$i]} cannot list its tests:" >&2
    tail -n 5 "$work/errors.$i" >&2
    exit 2
  fi
  awk '/^[^ ]/ { suite = $1; next } /^  [^ ]/ { print suite $1 }' "$work/list.$i" >"$work/tests.$i"
  [ -s "$work/tests.$i" ] || { echo "${programs[$i]}: no test matches ${filters[$i]}" >&2; exit 2; }
done

cores=$(nproc)
for _ in $(seq "$cores"); do
  setsid sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
  echo $! >>"$work/burners"
done

# copy K R: runs every test of program K mod count, each in its own process
# and session, as ctest runs them; a failed test leaves its status and
# output in fail.R.K.N. What a test leaves running is ended with it.
copy() {
  local k=$1 round=$2 i n=0 name status test out
  i=$((k % ${#paths[@]}))
  cd "${folders[$i]}"
  while IFS= read -r name; do
    n=$((n + 1))
    out="$work/out.$round.$k.$n"
    status=0
    setsid sh -c 'echo $$ >"$0"; exec "$@"' "$work/test.$k" \
      timeout -k 10 "$timeout_s" "${paths[$i]}" --gtest_filter="$name" --gtest_also_run_disabled_tests \
      --gtest_color=no >"$out" 2>&1 </dev/null &
    test=$!
    # Without the shell's word on a test killed by a signal: its status says it.
    { wait "$test" || status=$?; } 2>/dev/null
    kill -KILL -- "-$test" 2>/dev/null || true
    : >"$work/test.$k"
    if [ $status -ne 0 ]; then
      { echo "$status ${programs[$i]} $name"; cat "$out"; } >"$work/fail.$round.$k.$n"
    fi
    rm -f "$out"
  done <"$work/tests.$i"
}

# The status of a failed test process, in words.
what() {
  if [ "$1" -eq 124 ]; then
    echo "timed out after $timeout_s s"
  elif [ "$1" -gt 128 ]; then
    echo "killed by signal $(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128)))"
  else
    echo "exit code $1"
  fi
}

failed=0
echo "stress: ${#paths[@]} program(s), $copies copies x $rounds rounds beside $cores burners, $(basename "$dir")" >&2
for round in $(seq "$rounds"); do
  launched=()
  for k in $(seq 0 $((copies - 1))); do
    setsid bash -c "$(declare -f copy); $(declare -p paths programs folders work timeout_s); copy $k $round" \
      </dev/null &
    echo $! >>"$work/copies"
    launched+=($!)
  done
  for pid in "${launched[@]}"; do wait "$pid" || true; done
  : >"$work/copies"
  count=0
  for file in "$work"/fail."$round".*; do
    [ -f "$file" ] || continue
    count=$((count + 1))
    read -r status program name <"$file"
    k=${file#"$work/fail.$round."}
    echo "== round $round copy ${k%%.*}: $program $name: $(what "$status")"
    # The lines that say why, as the suite's summary prints them.
    pattern=': Failure$|^\[  FAILED  \] .*\([0-9]+ ms\)$|ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|terminate called'
    PATTERN=$pattern awk 'NR > 1 && $0 ~ ENVIRON["PATTERN"] { keep = 8 }
         NR > 1 && keep > 0 { print "   " $0; keep--; if (++lines >= 40) exit }' "$file"
    if ! tail -n +2 "$file" | grep -qE "$pattern"; then
      tail -n +2 "$file" | tail -n 15 | sed 's/^/   /'
    fi
  done
  echo "stress: round $round of $rounds: $count failed, load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  [ $count -eq 0 ] || failed=1
done
if [ $failed -eq 0 ]; then echo "stress: all passed" >&2; else echo "stress: FAILED" >&2; fi
exit "$failed"
}
