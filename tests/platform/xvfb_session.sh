#!/usr/bin/env bash
# xvfb_session.sh: runs one command on a virtual X screen of its own and returns its status.
# Usage: xvfb_session.sh WxHxD COMMAND [ARGS...]
# Xvfb picks a free display itself (-displayfd), so tests running side by side
# never race for one display number, as "xvfb-run -a" can. -noreset keeps the
# server up when a test's last client leaves and the next one is yet to come.
set -u
screen="$1"; shift
work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "xvfb_session: Xvfb ended at once:"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "xvfb_session: Xvfb reported no display within 10 s"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
"$@"
