#!/usr/bin/env bash
# long_function_name.sh ZTPROF: a call and its return naming one function of
# over 64 MiB, longer than any buffer, are one function: the report shows one call
# of it under its whole name, and no call stack error.
set -u
ztprof=$1
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(((64 << 20) + 4096))
entry() { # entry KIND TIME
  printf 'Jan 5 2024 10:20:%s\t42\t%s\ta.ztc\ta.zt\t1\t' "$2" "$1"
  head -c "$size" /dev/zero | tr '\0' f
  printf '\n'
}
{ entry "Function Call" 30.000001; entry "Function Return" 31.500001; } |
  "$ztprof" -F /dev/stdin >"$work/report" 2>"$work/errors"
status=$?
failed=0
[ "$status" -eq 0 ] || { echo "status $status"; failed=1; }
[ -s "$work/errors" ] && { echo "errors:"; head -c 300 "$work/errors"; echo; failed=1; }
[ "$(wc -l <"$work/report")" -eq 5 ] || { echo "expected 5 lines"; failed=1; }
# The fourth line: the figures, then the name whole and " (a.ztc)".
head=$(head -n 3 "$work/report" | wc -c)
row=$(tail -c +$((head + 1)) "$work/report" | head -c 54)
[ "$row" = "    1.5000     1.5000        1   1.500000   1.500000 f" ] || { echo "row: $row"; failed=1; }
[ "$(wc -c <"$work/report")" -eq $((head + 53 + size + 9 + 1)) ] || { echo "name cut"; failed=1; }
exit $failed
