#!/usr/bin/env bash
# own_pages.sh SOURCE_DIR BUILD_DIR CMAKE: follows the README's "Your own
# pages" word for word, as a new user in a fresh home: runs its shell blocks
# from a stand-in for the clone (only its build/, the built tree), once
# installed into a PREFIX and once without installing, and checks what they
# made.
set -u
source_dir=$1 build_dir=$2 cmake=$3
export LC_ALL=C
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failed=0
fail() {
  echo "$*"
  failed=1
}

# The section's shell blocks, in order, each into its own file.
awk -v out="$root/block" '
  /^## / { inside = ($0 == "## Your own pages") }
  inside && /^```sh$/ { n++; file = out n; next }
  inside && /^```$/ { file = ""; next }
  file != "" { print > file }
' "$source_dir/README.md"
for n in 1 2 3 4; do
  [ -s "$root/block$n" ] || { echo "README: the section lacks its shell block $n"; exit 1; }
done

# The clone's top directory with a built tree; nothing of the toolchain on
# PATH yet, but the cmake that a user who built it has.
mkdir "$root/clone"
ln -s "$(cd "$build_dir" && pwd)" "$root/clone/build"

# run MODE SETUP_BLOCK: the setup block in the clone, then the pages block,
# ztc's outputs put aside, then the block that runs ztc1 and ztasm.
run() {
  local mode=$1 setup=$2
  {
    echo 'set -e'
    echo 'cd "$CLONE"'
    cat "$root/$setup"
    echo 'command -v ztc ztc1 ztasm >"$OUT/found"'
    cat "$root/block3"
    echo 'mkdir by-ztc && cp welcome.ztc list.ztc by-ztc/'
    cat "$root/block4"
  } >"$root/$mode.sh"
  mkdir "$root/$mode"
  HOME=$root/$mode CLONE=$root/clone OUT=$root/$mode PATH=/usr/bin:/bin:$(dirname "$cmake") ZTC_LIB= \
    bash "$root/$mode.sh" >"$root/$mode/output" 2>&1
  local status=$?
  # What cmake --install says of each file is no complaint.
  grep -v -e '^-- Install configuration: ' -e '^-- Installing: ' -e '^-- Up-to-date: ' "$root/$mode/output" >"$root/$mode/said"
  [ "$status" = 0 ] || fail "$mode: the README's commands failed (status $status): $(cat "$root/$mode/output")"
  [ -s "$root/$mode/said" ] && fail "$mode: the README's commands said: $(cat "$root/$mode/said")"
  local site=$root/$mode/site
  for page in welcome list; do
    [ -s "$site/$page.ztc" ] || { fail "$mode: no $site/$page.ztc"; continue; }
    cmp -s "$site/$page.ztc" "$site/by-ztc/$page.ztc" || fail "$mode: ztc's $page.ztc differs from ztc1 then ztasm"
    [ "$(head -c 4 "$site/$page.ztc" | od -A n -t x1 | tr -d ' ')" = "$(head -c 4 "$expected" | od -A n -t x1 | tr -d ' ')" ] ||
      fail "$mode: $page.ztc does not start like a compiled file"
  done
  grep -q $'^\\.function oxel_array_max\texternal' "$site/list.zta" ||
    fail "$mode: list.zta does not declare the engine function of its loop"
}

# Any compiled file, for the container's first bytes.
expected=$root/reference.ztc
printf 'x\n' >"$root/reference.zt"
"$build_dir/bin/ztc1" -o "$root/reference.zta" "$root/reference.zt" &&
  "$build_dir/bin/ztasm" -o "$expected" "$root/reference.zta" || { echo "cannot make a reference compiled file"; exit 1; }

run installed block1
prefix=$root/installed/oxel
[ "$(ls "$prefix/bin" | tr '\n' ' ')" = "ztasm ztc ztc1 ztcov ztprof " ] ||
  fail "installed: $prefix/bin holds: $(ls "$prefix/bin" | tr '\n' ' ')"
[ "$(ls "$prefix/lib/oxel" | tr '\n' ' ')" = "ztlibengine.so ztlibgd.so " ] ||
  fail "installed: the plug-in directory holds: $(ls "$prefix/lib/oxel" | tr '\n' ' ')"
[ "$(head -1 "$root/installed/found")" = "$prefix/bin/ztc" ] || fail "installed: ztc found at $(head -1 "$root/installed/found")"
# Includes are found from the working directory, as the README says, not
# from the including file's.
(cd "$root/installed" && "$prefix/bin/ztc1" -o "$root/elsewhere.zta" site/welcome.zt) 2>"$root/elsewhere"
status=$?
[ "$status" = 1 ] && [ "$(cat "$root/elsewhere")" = \
  "site/welcome.zt:1: CE_186: ZtINCLUDE cannot open file 'parts/header.zt': No such file or directory" ] ||
  fail "an include compiled from another directory: status $status, $(cat "$root/elsewhere")"

run built block2
[ "$(ls "$build_dir/lib" | tr '\n' ' ')" = "ztlibengine.so ztlibgd.so " ] ||
  fail "built: build/lib holds: $(ls "$build_dir/lib" | tr '\n' ' ')"
[ "$(head -1 "$root/built/found")" = "$root/clone/build/bin/ztc" ] || fail "built: ztc found at $(head -1 "$root/built/found")"

# Either way the same pages give the same compiled files.
for page in welcome list; do
  cmp -s "$root/installed/site/$page.ztc" "$root/built/site/$page.ztc" ||
    fail "$page.ztc differs between the installed and the built programs"
done
exit $failed
