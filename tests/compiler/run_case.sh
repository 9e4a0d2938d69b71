#!/usr/bin/env bash
# run_case.sh PROGRAM CASES NAME [PLUGINS]: runs PROGRAM, named ztc1, in a
# scratch copy of the directory CASES/NAME with the arguments of its file
# "args" (one per line), then compares standard output, standard error and the
# exit status with the files "stdout", "stderr" and "status" (absent: empty,
# empty, 0), every file of its "out" directory with the file of that name the
# run left, and checks that no file named in "absent" exists afterwards.
# "stderr.prefix" instead of "stderr" compares only the start of standard
# error, for texts that end in the system's words. @PLUGINS@ in the arguments
# and expected texts stands for the directory of the test plug-ins; the test
# plug-ins named in "plugins" are copied into the scratch directory first.
set -u
source "$(dirname "$0")/../support/case_checks.sh"
program=$1 cases=$2 name=$3 plugins=${4:-}
export LC_ALL=C
case=$cases/$name
work=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$work" "$bin"' EXIT
ln -s "$program" "$bin/ztc1"
cp -R "$case/." "$work/"
rm -rf "$work/out"
cd "$work"
if [ -f "$case/plugins" ]; then
  while IFS= read -r plugin || [ -n "$plugin" ]; do cp "$plugins/$plugin" .; done <"$case/plugins"
fi
args=()
if [ -f "$case/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("${line//@PLUGINS@/$plugins}"); done <"$case/args"
fi
rm -f args stdout stderr stderr.prefix status absent plugins
"$bin/ztc1" "${args[@]}" >"$work/.stdout" 2>"$work/.stderr"
status=$?
failed=0
for stream in stdout stderr; do
  expected=/dev/null
  [ -f "$case/$stream" ] && { sed "s|@PLUGINS@|$plugins|g" "$case/$stream" >"$work/.expected"; expected=$work/.expected; }
  if [ "$stream" = stderr ] && [ -f "$case/stderr.prefix" ]; then
    prefix=$(sed "s|@PLUGINS@|$plugins|g" "$case/stderr.prefix")
    actual=$(<"$work/.stderr")
    if [ "${actual#"$prefix"}" = "$actual" ]; then
      echo "$name: stderr does not begin with: $prefix"
      echo "$actual"
      failed=1
    fi
    continue
  fi
  check_stream "$stream" "$expected"
done
check_status "$status"
check_out_files
check_absent
exit $failed
