#!/usr/bin/env bash
# game_hot_keys_under_xvfb.sh: the real game on a virtual X screen: Alt+Enter between full-screen and a window, F12 screenshots (never overwriting), KARUVESTA_WINDOWED=1, and the archive found beside the program.
# Runs inside xvfb_session.sh (see CMakeLists.txt). Usage: game_hot_keys_under_xvfb.sh GAME [SUPPRESSIONS]
set -u
game="$(readlink -f "$1")"
supp="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# The game runs in an empty folder: its archive is found beside the program.
mkdir "$work/run"
cd "$work/run"
export TMPDIR="$work"  # the game's debug log stays in this run's folder
[ -n "$supp" ] && export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
unset KARUVESTA_FPS KARUVESTA_WINDOWED

fail() {
  echo "FAIL ($run): $*"
  [ -f "$work/out.txt" ] && { echo "--- game output:"; head -c 4000 "$work/out.txt"; }
  exit 1
}

press() {
  xdotool keydown "$@"
  sleep 0.5
  xdotool keyup "$@"
}

geometry() {
  xwininfo -id "$wid" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}'
}

await_geometry() {
  for _ in $(seq 100); do
    [ "$(geometry)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

source "$here/xwd_pixel.sh"

# Waits until the status window's face (frame pixel (40, 40)) is drawn: the
# assets are loaded and the scene runs (slow builds take a while).
await_scene() {
  for _ in $(seq 150); do
    xwd -root -silent >"$work/shot.xwd" 2>/dev/null || fail "xwd could not read the screen"
    local colour
    colour="$(pixel "$1" "$2")"
    [ -n "$colour" ] && [ "$colour" != 000000 ] && return 0
    sleep 0.2
  done
  fail "the scene never showed: screen pixel ($1, $2) stayed black"
}

start_game() {
  rm -f profile.txt
  "$@" "$game" >"$work/out.txt" 2>&1 &
  pid=$!
  wid=""
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before its window appeared"
    wid="$(xdotool search --onlyvisible --name '^Karuvesta ' 2>/dev/null | head -1)"
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no Karuvesta window"
  # A few frames before the keys; the renderer may have made the window anew.
  sleep 1
  wid="$(xdotool search --onlyvisible --name '^Karuvesta ' 2>/dev/null | head -1)"
  xdotool windowfocus --sync "$wid" 2>/dev/null
}

ended_well() {
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the game still runs 30 s after ESC"
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status"
  [ "$(wc -l <profile.txt 2>/dev/null)" = 12 ] || fail "no twelve-line profile.txt in the current folder"
}

# A screenshot: a 640 x 480 PNG of the scene (the archive was found: many
# colours) whose pixels in the status window, which nothing moves over, are
# those of the screen: frame (x, y) is screen (160 + 2x, 20 + 2y).
check_shot() {
  local points="40,40 100,30 150,60 30,20 200,50"
  /usr/bin/python3 - "$1" $points >"$work/png-pixels.txt" <<'PY' || fail "$1 is not a 640x480 picture of the scene"
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
assert im.size == (640, 480), im.size
rgb = im.convert("RGB")
colours = len(rgb.getcolors(1 << 20))
assert colours > 32, "only %d colours: the scene's assets are missing" % colours
for point in sys.argv[2:]:
    x, y = (int(v) for v in point.split(","))
    print("%d %d %02x%02x%02x" % ((x, y) + rgb.getpixel((x, y))))
PY
  xwd -root -silent >"$work/shot.xwd" 2>/dev/null || fail "xwd could not read the screen"
  local x y colour
  while read -r x y colour; do
    [ "$(pixel $((160 + 2 * x)) $((20 + 2 * y)))" = "$colour" ] ||
      fail "$1 has $colour at ($x, $y), the screen $(pixel $((160 + 2 * x)) $((20 + 2 * y)))"
  done <"$work/png-pixels.txt"
}

run="full-screen, F12, Alt+Enter"
printf 'not a picture' >karuvesta-0001.png
start_game env
await_scene 240 100
[ "$(geometry)" = 1600x1000 ] || fail "full-screen should cover the 1600x1000 screen, not $(geometry)"
press F12
for _ in $(seq 50); do [ -s karuvesta-0002.png ] && break; sleep 0.1; done
[ -s karuvesta-0002.png ] || fail "F12 wrote no karuvesta-0002.png (ls: $(ls))"
[ "$(cat karuvesta-0001.png)" = "not a picture" ] || fail "karuvesta-0001.png was overwritten"
sleep 0.5
check_shot karuvesta-0002.png
press F12
for _ in $(seq 50); do [ -s karuvesta-0003.png ] && break; sleep 0.1; done
[ -s karuvesta-0003.png ] || fail "a second F12 wrote no karuvesta-0003.png"
press alt+Return
await_geometry 1280x960 || fail "Alt+Enter should give a 1280x960 window (the frame at scale 2), not $(geometry)"
sleep 0.5
press alt+Return
await_geometry 1600x1000 || fail "a second Alt+Enter should give full-screen 1600x1000 back, not $(geometry)"
press Escape
ended_well
grep -q 'saved karuvesta-0002.png' "$work/out.txt" || fail "stderr does not name the screenshot"

run="KARUVESTA_WINDOWED=1"
start_game env KARUVESTA_WINDOWED=1
await_geometry 1280x960 || fail "KARUVESTA_WINDOWED=1 should start in a 1280x960 window, not $(geometry)"
await_scene 240 100
press alt+Return
await_geometry 1600x1000 || fail "Alt+Enter from the window should give full-screen, not $(geometry)"
press Escape
ended_well

echo "hot keys under Xvfb: F12 wrote karuvesta-0002/0003.png beside an untouched 0001; Alt+Enter switched 1600x1000 <-> 1280x960 both ways; KARUVESTA_WINDOWED=1 started windowed; archive found beside the program"
