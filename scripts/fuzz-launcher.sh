#!/usr/bin/env bash
# Builds the fuzz targets of the launcher's pipe, of the kit's enter-class
# JSON and of the course share's listings with clang (libFuzzer, ASan and
# UBSan) and runs each for a bounded time over a copy of its seed corpus.
# Not part of the test suite.
#   scripts/fuzz-launcher.sh [seconds per target]      (default 60)
# Crash files are kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" launcher_pipe enter_json uikit_course_list
