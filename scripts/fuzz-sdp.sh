#!/usr/bin/env bash
# Builds the fuzz targets of the SDP text reader and of the call state
# machine's reading of SDP with clang (libFuzzer, ASan and UBSan) and runs
# each for a bounded time over a copy of its seed corpus and crash inputs.
# Not part of the test suite.
#   scripts/fuzz-sdp.sh [seconds per target]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" sdp call_sdp
