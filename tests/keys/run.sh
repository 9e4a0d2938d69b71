#!/usr/bin/env bash
# run.sh SOURCE_DIR ZTC1 ZTASM PLUGIN...: compiles a page of many names, and the
# examples, under several keys of the tables that take names a user writes
# (and under a random one), then assembles each output under those keys: no
# byte may differ. Status 0 when none does.
set -u
root=$1 ztc1=$2 ztasm=$3
shift 3
# The examples call the delivered plug-ins.
plugins=()
for plugin in "$@"; do plugins+=(-b "$plugin"); done
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failed=0
# keyed KEY COMMAND...: COMMAND under the tables' key KEY, or under a random
# one for "random".
unset OXEL_HASH_KEY
keyed() {
  local key=$1
  shift
  if [ "$key" = random ]; then "$@"; else OXEL_HASH_KEY=$key "$@"; fi
}

# Variables, string constants, functions and labels by the thousand, some
# differing only in case, long texts repeated whole and in part.
{
  for i in $(seq 1 1000); do
    printf '<ZtFUNCTION NAME="f%d" PARAMETERS="a%d, b">\n<ZtFUNCTIONRETURN VALUE="{l.a%d $ l.b}">\n</ZtFUNCTION>\n' "$i" "$i" "$i"
    printf '<ZtASSIGN NAME="g.v%d" VALUE="{f%d(%d, '"'"'text %d and some words after it, repeated'"'"')}">\n' "$i" "$i" "$i" "$((i % 97))"
    printf '<ZtASSIGN NAME="g.V%d" VALUE="T%d">\n' "$i" "$i"
    printf '<ZtIF EXPR="{g.v%d eq g.V%d}">same %d<ZtELSE>other %d</ZtIF>\n' "$i" "$i" "$((i % 13))" "$i"
  done
} >names.zt

# The examples include each other by paths from the source folder.
for source in "$work/names.zt" "$root"/examples/*.zt; do
  name=$(basename "$source" .zt)
  for key in random 1 2 3; do
    (cd "$root" && keyed "$key" "$ztc1" "${plugins[@]}" -o "$work/$name.$key.zta" "$source") || { echo "ztc1 failed on $name"; failed=1; }
  done
  for key in 1 2 3; do
    cmp -s "$name.random.zta" "$name.$key.zta" || { echo "ztc1's output for $name differs under key $key"; failed=1; }
  done
  for key in random 4 5; do
    keyed "$key" "$ztasm" -o "$name.$key.ztc" "$name.random.zta" || { echo "ztasm failed on $name"; failed=1; }
  done
  for key in 4 5; do
    cmp -s "$name.random.ztc" "$name.$key.ztc" || { echo "ztasm's output for $name differs under key $key"; failed=1; }
  done
done
exit $failed
