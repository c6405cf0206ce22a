#!/usr/bin/env bash
# The system's main job: builds it and starts the main program, QorClient,
# from the build tree with the kit's default configuration (no config.xml:
# the login page). QorClient runs until its browser closes, which needs a
# user; here it gets QOR_RUN_SECONDS (default 10) and is then ended, so the
# job always terminates. Its debugger output goes to standard error
# ("onEnterClassRoom100" once the browser's loop runs). Its windows are real
# X11 windows: without $DISPLAY a private Xvfb server is started for the run
# (and ended with it). Arguments are passed on (e.g. --uitest).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
dir=$("$root/scripts/build.sh")
seconds=${QOR_RUN_SECONDS:-10}

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
  read -r _ xvfb_pid <&"$display_fd"
  read -r -t 30 number <&"$display_fd" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
fi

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
