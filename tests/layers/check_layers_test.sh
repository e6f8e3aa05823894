#!/usr/bin/env bash
# check_layers_test.sh: the layer check passes on the real tree and names the
# include when a copy of the tree gains an upward or circular dependency.
set -euo pipefail
root="$1"
check="$root/scripts/check-layers"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 "$check" "$root/src"

expect_failure() {  # NAME EXPECTED-TEXT: the check must fail and print the text
  local output
  if output="$(python3 "$check" "$work/src")"; then
    echo "FAIL ($1): check-layers passed a tree with a bad include"; exit 1
  fi
  if ! grep -qF -- "$2" <<<"$output"; then
    echo "FAIL ($1): expected '$2' in:"; echo "$output"; exit 1
  fi
  echo "ok ($1): $output"
}

fresh_copy() { rm -rf "$work/src"; cp -R "$root/src" "$work/src"; }

fresh_copy  # gfx/ reaching up into game/
sed -i '0,/^#include/s||#include "game/session.h"\n&|' "$work/src/gfx/draw.cpp"
expect_failure upward "gfx/draw.cpp:2: #include \"game/session.h\" reaches upward from 'gfx/' into 'game/'"

fresh_copy  # the archive reader is a leaf
echo '#include "core/display.h"' >>"$work/src/archive/crc32.cpp"
expect_failure leaf "#include \"core/display.h\" reaches upward from 'archive/' into 'core/'"

fresh_copy  # two folders including each other
echo '#include "text/text.h"' >>"$work/src/gfx/draw.h"
expect_failure circular "folders 'gfx/' and 'text/' include each other"

fresh_copy  # a folder the layers do not know
mkdir "$work/src/extras" && echo '#include "core/display.h"' >"$work/src/extras/extra.cpp"
expect_failure unknown "folder 'extras/' has no place in the layers"
