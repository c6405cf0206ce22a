#!/usr/bin/env bash
# Builds the signalling SDK's fuzz targets with clang (libFuzzer, ASan and
# UBSan) and runs each for a bounded time over a copy of its seed corpus.
# Not part of the test suite.
#   scripts/fuzz-signalling.sh [seconds per target]      (default 60)
# Crash files are kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" signal_frame content_codec service_manager http_answer chatroom
