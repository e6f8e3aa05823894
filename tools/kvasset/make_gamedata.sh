#!/bin/sh
# make_gamedata.sh: packs the compiled assets into gamedata.dat, enciphered with the engine's own password.
# usage: make_gamedata.sh KVASSET KVPACK OUT.dat ASSET_DIR MEMBER...
set -eu
kvasset=$1; kvpack=$2; out=$3; dir=$4
shift 4
password=$("$kvasset" password)
[ -n "$password" ] || { echo "make_gamedata: empty archive password" >&2; exit 1; }
tmp="$out.tmp"
rm -f "$tmp"
"$kvpack" create "$tmp" -C "$dir" -p "$password" --solid "$@"
mv -f "$tmp" "$out"
