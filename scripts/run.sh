#!/usr/bin/env bash
# The system's main job on this machine: builds it and runs the signalling
# SDK's self-check (the launchers take this over once they exist).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh")
"$dir/bin/quvsdk_selfcheck"
