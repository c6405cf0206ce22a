#!/usr/bin/env bash
# The system's main job: builds it and starts the main program, QorClient,
# from the build tree with the kit's default configuration (no config.xml:
# the login page of the school's web application, which a fresh tree does
# not hold). QorClient runs until its browser closes, which needs a user;
# here it gets QOR_RUN_SECONDS (default 10) from its first page on and is
# then ended, and at most QOR_START_SECONDS (default 120) more without one,
# so the job always terminates. Its debugger output, and that of the page processes
# it starts, goes to QorClient.log in the build tree; the script prints
# that path, the first page the window showed and how the run ended. Its
# windows are real X11 windows: without $DISPLAY a private Xvfb server is
# started for the run (and ended with it). Arguments are passed on (e.g.
# --url=... for another first page, --uitest). With QOR_BUILD_DIR set, that
# build is run as it is: nothing is installed or built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${QOR_BUILD_DIR:-}" ]; then
  dir=$(cd "$QOR_BUILD_DIR" && pwd)
else
  "$root/scripts/install-deps.sh"
  dir=$("$root/scripts/build.sh")
fi
seconds=${QOR_RUN_SECONDS:-10}
start_limit=${QOR_START_SECONDS:-120}
log="$dir/QorClient.log"

xvfb_pid=""
# -noreset: without it the server resets when its last client leaves and
# refuses the next one for a moment, which a starting browser may be.
if [ -z "${DISPLAY:-}" ]; then
  exec {display_fd}< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null & echo "pid $!"; wait)
  read -r _ xvfb_pid <&"$display_fd"
  read -r -t 30 number <&"$display_fd" || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$number"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
fi

echo "QorClient runs for ${seconds}s after its first page on display $DISPLAY; its output goes to $log"
ended="$log.ended"
rm -f "$ended"
set +e
# A first start may take long (font and page caches); whatever happens, the
# run ends within QOR_START_SECONDS plus the run's seconds.
timeout --signal=TERM "$((start_limit + seconds))" "$dir/bin/QorClient" "$@" >"$log" 2>&1 &
client=$!
# The run's seconds count from the first page the window shows.
(
  while kill -0 "$client" 2>/dev/null && ! grep -aq 'Main frame ' "$log" 2>/dev/null; do sleep 0.2; done
  sleep "$seconds"
  kill -0 "$client" 2>/dev/null && touch "$ended" && kill -TERM "$client"
) &
watcher=$!
# Ctrl-C or a TERM ends QorClient, and the run is still told.
trap 'kill -TERM "$client" 2>/dev/null' INT TERM
wait "$client"
rc=$?
while kill -0 "$client" 2>/dev/null; do
  wait "$client"
  rc=$?
done
trap - INT TERM
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
shown_for=""
[ -e "$ended" ] && { rc=124; shown_for=" ${seconds}s after its first page"; }
rm -f "$ended"
set -e
# The kit writes "Main frame loaded: URL (status)" or "Main frame failed to
# load: URL ERROR (code)" for each page of the window (other processes'
# lines may run into it).
page=$(grep -m1 -aoE 'Main frame (loaded|failed to load): .*' "$log" || true)
if [ -n "$page" ]; then
  echo "The window's first page ${page#Main frame }"
  case $page in
    *"failed to load"*)
      echo "The pages are the school's web application (see the README, \"Pages\"); one of the tree:"
      echo "  bash scripts/run.sh --url=\"file://$dir/bin/res/kit/index.html\""
      ;;
  esac
else
  echo "The window showed no page"
fi
case $rc in
  124) echo "QorClient ran its browser${shown_for:- for $((start_limit + seconds))s} and was ended"; exit 0 ;;
  0) echo "QorClient ended" ;;
  130 | 143) echo "QorClient was ended on request" ;;
  1) echo "QorClient already runs for this user: it was asked to come to the front" ;;
  *) echo "QorClient failed with exit code $rc (see $log)" ;;
esac
exit "$rc"
