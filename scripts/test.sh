#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              normal build, then the sanitizer build
#   scripts/test.sh --normal     normal build only
#   scripts/test.sh --sanitize   sanitizer build only
# Each half ends with the names of its failed tests and the file that holds
# their output; the sanitizer half runs whatever the normal half gave, and
# the exit code is non-zero when either failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

failed=0
summary=""

# failure_lines DIR: the lines of each failed test's output that say why it
# failed, a few per test, so that the tail of a run names the cause.
failure_lines() {
  local name
  sed 's/^[0-9]*://' "$1/LastTestsFailed.log" | while read -r name; do
    echo "   -- $name:"
    awk -v name="$name" '
      $0 ~ ("^[0-9]+/[0-9]+ Testing: ") && substr($0, index($0, ": ") + 2) == name { on = 1; next }
      on && index($0, "\"" name "\" time elapsed") == 1 { on = 0 }
      on && /: Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error:|LeakSanitizer|ThreadSanitizer|Timeout|terminate called|Segmentation|Aborted/ { keep = 8 }
      on && keep > 0 { print "      " $0; keep--; if (++lines >= 60) exit }
    ' "$1/LastTest.log"
  done
}

# run HALF [--sanitize]: builds the tree and runs its tests; what failed is
# told at once and again at the very end.
run() {
  local half=$1 dir status=0 report
  shift
  if ! dir=$("$root/scripts/build.sh" "$@"); then
    failed=1
    report="== $half half: the build failed"
    echo "$report"
    summary+="$report"$'\n'
    return 0
  fi
  (cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) || status=$?
  if [ "$status" -eq 0 ]; then
    report="== $half half: all tests passed"
  else
    failed=1
    report="== $half half: tests failed (ctest exit code $status):"
    if [ -s "$dir/Testing/Temporary/LastTestsFailed.log" ]; then
      report+=$'\n'$(sed 's/^[0-9]*:/   /' "$dir/Testing/Temporary/LastTestsFailed.log")
      report+=$'\n'$(failure_lines "$dir/Testing/Temporary")
    else
      report+=$'\n'"   (no test failed: the run itself did not complete)"
    fi
    report+=$'\n'"== their output: $dir/Testing/Temporary/LastTest.log"
  fi
  echo "$report"
  summary+="$report"$'\n'
}

# Sanitized programs run several times slower: the servers' start limits
# are scaled for them.
run_sanitized() {
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QOR_TEST_SLOWDOWN="${QOR_TEST_SLOWDOWN:-3}" \
    run sanitizer --sanitize
}

case "${1:-}" in
  --normal) run normal ;;
  --sanitize) run_sanitized ;;
  "")
    run normal
    # The two trees take about 15 GB together: on a short disk the normal
    # one makes room for the sanitizer build (its test output is kept).
    if [ "$(df -Pk "$root" | awk 'NR==2 {print $4}')" -lt $((20 * 1024 * 1024)) ]; then
      if [ -s "$root/build/Testing/Temporary/LastTest.log" ]; then
        cp "$root/build/Testing/Temporary/LastTest.log" "$root/normal-tests.log"
        summary+="== (the normal half's output is kept in $root/normal-tests.log)"$'\n'
      fi
      echo "less than 20 GB free: removing $root/build before the sanitizer build" >&2
      rm -rf "$root/build"
    fi
    run_sanitized
    ;;
  *) echo "usage: $0 [--normal|--sanitize]" >&2; exit 2 ;;
esac
if [ -z "${1:-}" ]; then printf '%s' "$summary"; fi
exit "$failed"
