#!/usr/bin/env bash
# game_under_xvfb.sh: starts the real game on a virtual X screen through SDL2, checks its frames on the screen, F1/F2, and its endings by ESC and by Alt+F4.
# Runs inside xvfb_session.sh (see CMakeLists.txt). Usage: game_under_xvfb.sh GAME [SUPPRESSIONS]
set -u
game="$(readlink -f "$1")"
supp="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
export TMPDIR="$work"  # the game's debug log stays in this run's folder
# A copy of the game alone, so no "gamedata.dat" is found beside it: the
# checks below look at the built-in palette's colours.
cp "$game" "$work/karuvesta"
game="$work/karuvesta"
[ -n "$supp" ] && export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"

fail() {
  echo "FAIL ($run): $*"
  [ -f "$work/out.txt" ] && { echo "--- game output:"; head -c 4000 "$work/out.txt"; }
  exit 1
}

source "$here/xwd_pixel.sh"

# Polls the screen until pixel (48, 240) has the colour wanted. From the second
# frame on the profiler list is drawn: its first box (colour 1, shown as 0000a8)
# starts at frame pixel (20, 100), which is screen pixel (40, 232).
await_box() {
  for _ in $(seq 150); do
    xwd -root -silent >"$work/shot.xwd" 2>/dev/null || fail "xwd could not read the screen"
    [ "$(pixel 48 240)" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}

# Keys are held for half a second, as a hand would: a press and release
# inside one frame's pump leave the key up when the frame loop looks at it.
press() {
  xdotool keydown "$@"
  sleep 0.5
  xdotool keyup "$@"
}

start_game() {
  rm -f out.txt profile.txt
  "$game" >out.txt 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"; local early=$?; pid=""
      fail "the game ended (status $early) before its window appeared"
    fi
    wid="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)"
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no window named $title"
  await_box 0000a8 || fail "the frame never showed the profiler box at (48, 240): saw $(pixel 48 240)"
  xdotool windowfocus --sync "$wid" 2>/dev/null
}

# The game ended by itself with status 0 and wrote its twelve-line profile.
ended_well() {
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the game still runs 30 s later"
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ -f profile.txt ] || fail "no profile.txt"
  local lines
  lines=$(wc -l <profile.txt)
  [ "$lines" -eq 12 ] || fail "profile.txt has $lines lines"
  head -1 profile.txt | grep -q '^MAINLOOP [0-9]*ms %100\.0$' || fail "first line of profile.txt: $(head -1 profile.txt)"
}

# The title is the name and the version, as --version prints it.
run="title"
title="$("$game" --version | sed -n 's/^karuvesta \([0-9][0-9.]*\)$/Karuvesta \1/p')"
[ -n "$title" ] || fail "karuvesta --version printed no version"
title="${title//./\\.}"

run="ESC"
start_game
[ "$(pixel 38 240)" = 000000 ] || fail "frame pixel (19, 104) should be black at screen (38, 240): $(pixel 38 240)"
[ "$(pixel 640 16)" = 000000 ] || fail "the border above the frame should be black: $(pixel 640 16)"
[ "$(pixel 40 232)" = 0000a8 ] || fail "the box's corner should land at (40, 232): $(pixel 40 232)"
[ "$(pixel 39 231)" = 000000 ] || fail "nothing of the box above and left of (40, 232): $(pixel 39 231)"
press F2
await_box 000000 || fail "F2 did not hide the profiler list: (48, 240) is $(pixel 48 240)"
press F1
await_box 0000a8 || fail "F1 did not show the profiler list again: (48, 240) is $(pixel 48 240)"
press Escape
ended_well

run="Alt+F4"
start_game
press alt+F4
ended_well

echo "game under Xvfb: frames shown at 2x, F2/F1 hid and showed the list; ESC and Alt+F4 each ended it with status 0 and a 12-line profile.txt"
