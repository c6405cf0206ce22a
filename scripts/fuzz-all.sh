#!/usr/bin/env bash
# Builds every fuzz target of the tree (tests/fuzz and tests/whiteboard/fuzz)
# with clang (libFuzzer, ASan and UBSan) and runs each for a bounded time
# over a copy of its seed corpus and crash inputs, QOR_FUZZ_PARALLEL at a
# time (default 4). Not part of the test suite.
#   scripts/fuzz-all.sh [seconds per target]      (default 60)
# The summary line of each target is in build-fuzz/fuzz-logs/summary.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rm -f "$root/build-fuzz/fuzz-logs/summary.txt"
QOR_FUZZ_PARALLEL="${QOR_FUZZ_PARALLEL:-4}" exec "$root/scripts/fuzz-run.sh" "${1:-60}" all
