#!/usr/bin/env bash
# Builds the crash reporter's fuzz targets (dump names, marker file,
# configuration) with clang (libFuzzer, ASan and UBSan) and runs each for a
# bounded time over a copy of its seed corpus and crash inputs.
# Not part of the test suite.
#   scripts/fuzz-crashreport.sh [seconds per target]      (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" crashreport_dump_name crashreport_markfile crashreport_config
