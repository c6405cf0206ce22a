#!/usr/bin/env bash
# Builds the whiteboard's fuzz targets with clang (libFuzzer, ASan and
# UBSan) and runs each for a bounded time over a copy of its seed corpus and
# crash inputs: the room protocol's frame decoder, the server lists and the
# REST login answer, the H5 side and the room service's document and page
# messages. Not part of the test suite.
#   scripts/fuzz-whiteboard.sh [seconds per target]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" tavla_decode tavla_server_json tavla_h5 tavla_room
