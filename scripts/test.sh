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
  "") run; ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run --sanitize ;;
  *) echo "usage: $0 [--normal|--sanitize]" >&2; exit 2 ;;
esac
