#!/usr/bin/env bash
# Builds the SDP text reader's fuzz target with clang (libFuzzer, ASan and
# UBSan) and runs it for a bounded time over a copy of its seed corpus.
# Not part of the test suite.
#   scripts/fuzz-sdp.sh [seconds]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" sdp
