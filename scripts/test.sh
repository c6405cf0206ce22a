#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   scripts/test.sh              normal build, then the sanitizer build
#   scripts/test.sh --normal     normal build only
#   scripts/test.sh --sanitize   sanitizer build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

run() {
  local dir
  dir=$("$root/scripts/build.sh" "$@")
  (cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
}

case "${1:-}" in
  --normal) run ;;
  --sanitize) run --sanitize ;;
  "")
    run
    # The two trees take about 18 GB together: on a short disk the normal
    # one, whose tests have passed, makes room for the sanitizer build.
    if [ "$(df -Pk "$root" | awk 'NR==2 {print $4}')" -lt $((20 * 1024 * 1024)) ]; then
      echo "less than 20 GB free: removing $root/build before the sanitizer build" >&2
      rm -rf "$root/build"
    fi
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run --sanitize
    ;;
  *) echo "usage: $0 [--normal|--sanitize]" >&2; exit 2 ;;
esac
