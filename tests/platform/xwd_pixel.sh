# xwd_pixel.sh: sourced by the real-window tests; reads one screen pixel from an xwd dump.

# Colour of screen pixel (x, y) as rrggbb, from the xwd dump of the root window in
# "$work/shot.xwd" (the caller sets $work).
pixel() {
  local f="$work/shot.xwd" x="$1" y="$2"
  field() { od -An -tu4 --endian=big -j $((4 * $1)) -N4 "$f" | tr -d ' '; }
  local header ncolors bpl
  header=$(field 0); ncolors=$(field 19); bpl=$(field 12)
  local at=$((header + ncolors * 12 + y * bpl + x * 4))
  od -An -tx1 -j "$at" -N3 "$f" | awk '{print $3 $2 $1}'
}
