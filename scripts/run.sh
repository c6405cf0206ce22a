#!/usr/bin/env bash
# The system's main job: builds it and starts the main program, QorClient,
# from the build tree with the kit's default configuration (no config.xml:
# the login page). QorClient runs until its browser closes, which needs a
# user; here it gets QOR_RUN_SECONDS (default 10) and is then ended, so the
# job always terminates. Its debugger output goes to standard error
# ("onEnterClassRoom100" once the browser's loop runs). Arguments are passed
# on (e.g. --uitest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh")
seconds=${QOR_RUN_SECONDS:-10}

set +e
timeout --signal=TERM "$seconds" "$dir/bin/QorClient" "$@"
rc=$?
set -e
case $rc in
  124) echo "QorClient ran its browser for ${seconds}s and was ended"; exit 0 ;;
  0) echo "QorClient ended" ;;
  1) echo "QorClient already runs for this user: it was asked to come to the front" ;;
  *) echo "QorClient failed with exit code $rc" ;;
esac
exit "$rc"
