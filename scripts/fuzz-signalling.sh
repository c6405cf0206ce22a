#!/usr/bin/env bash
# Builds the signalling SDK's fuzz targets with clang (libFuzzer, ASan and
# UBSan) and runs each for a bounded time over a copy of its seed corpus:
# frames and envelopes, message contents, the service manager's receive
# path, the HTTP answers and responses the SDK reads, the chatroom's pushes,
# the JSON converter, the call layer's events and share commands, STUN and
# the hardware box link. Not part of the test suite.
#   scripts/fuzz-signalling.sh [seconds per target]      (default 60)
# Crash files are kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/fuzz-run.sh" "${1:-60}" signal_frame content_codec service_manager http_answer chatroom \
  quvsdk_http_response quvsdk_json_converter call_event call_share_command stun quvsdk_hardware_message nesting_depth
