#!/usr/bin/env bash
# Builds the RTMP fuzz targets with clang (libFuzzer, ASan and UBSan) and
# runs each for a bounded time over a copy of its seed corpus: the RTMP
# client's chunk-stream reading, and the live kit's and the player kit's
# RTMP tag handling.
# Not part of the test suite.
#   scripts/fuzz-rtmp.sh [seconds]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" rtmp_read rtmp_pull_tags morva_rtmp_puller
