#!/usr/bin/env bash
# game_without_display.sh: with no display to open the game ends at once with status 0 and prints nothing.
# Usage: game_without_display.sh GAME [SUPPRESSIONS]
set -u
game="$(readlink -f "$1")"
supp="${2:-}"
[ -n "$supp" ] && export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export TMPDIR="$work"  # the game's debug log stays in this run's folder
failures=0
# How the environment says "no display": (label, SDL_VIDEODRIVER or "-" for unset).
for driver in - nonexistent dummy offscreen; do
  rm -f out.txt profile.txt
  if [ "$driver" = - ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 30 "$game" >out.txt 2>&1
  else
    env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER="$driver" timeout 30 "$game" >out.txt 2>&1
  fi
  status=$?
  if [ "$status" -ne 0 ] || [ -s out.txt ] || [ -e profile.txt ]; then
    echo "FAIL (SDL_VIDEODRIVER=$driver): status $status, output: $(head -c 600 out.txt), profile.txt: $([ -e profile.txt ] && echo written || echo none)"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "no display: status 0, no output, no profile.txt, for every case"
exit "$failures"
