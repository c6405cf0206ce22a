#!/usr/bin/env bash
# Builds the RTMP and FLV fuzz targets with clang (libFuzzer, ASan and
# UBSan) and runs each for a bounded time over a copy of its seed corpus:
# the RTMP client's chunk-stream reading, the live kit's and the player
# kit's RTMP tag handling, the three pullers' FLV video path and stream
# clock, and the player's repair of local FLV files.
# Not part of the test suite.
#   scripts/fuzz-rtmp.sh [seconds]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" rtmp_read rtmp_pull_tags morva_rtmp_puller flv_video stream_clock flv_repair
