#!/usr/bin/env bash
# run_case.sh PROGRAM CASES NAME: runs PROGRAM with the arguments of
# CASES/NAME.args (one per line) and argv[0] from NAME.argv0 (else the
# program's path), then compares standard output, standard error and the
# exit status with NAME.stdout, NAME.stderr and NAME.status (absent: empty,
# empty and 0).
set -u
program=$1 cases=$2 name=$3
export LC_ALL=C
args=()
while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$cases/$name.args"
argv0=$program
[ -f "$cases/$name.argv0" ] && argv0=$(<"$cases/$name.argv0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(exec -a "$argv0" "$program" "${args[@]}") >"$work/stdout" 2>"$work/stderr"
status=$?
expected_status=0
[ -f "$cases/$name.status" ] && expected_status=$(<"$cases/$name.status")
failed=0
for stream in stdout stderr; do
  expected=$cases/$name.$stream
  [ -f "$expected" ] || expected=/dev/null
  if ! cmp -s "$expected" "$work/$stream"; then
    echo "$name: $stream differs"
    diff <(od -c "$expected") <(od -c "$work/$stream") | head -20
    failed=1
  fi
done
if [ "$status" != "$expected_status" ]; then
  echo "$name: exit status $status, expected $expected_status"
  cat "$work/stderr"
  failed=1
fi
exit $failed
