#!/usr/bin/env bash
# run_case.sh PROGRAM CASES NAME [REAL_ZTC1]: runs PROGRAM in a scratch copy of
# CASES/NAME with the arguments of its file "args" (one per line) and the
# stand-in ztc1 of ./stubs first on PATH (none when the case has a file
# "nostub"); the stand-in hands over to REAL_ZTC1 when that is given.
# Compares standard output, standard error and the exit status with "stdout",
# "stderr" and "status" (absent: empty, empty, 0), the stand-in's calls with
# "calls" (temporary names read /tmp/RUN/cov.N; absent: no calls), every file of
# the directory "out" with the file of that name the run left, and checks
# that no file named in "absent" exists and that no temporary file handed to
# ztc1 is left. A file "stdout_to" names where standard output goes instead
# (such as /dev/full); "stdout" then stays empty.
set -u
source "$(dirname "$0")/../support/case_checks.sh"
program=$1 cases=$(cd "$2" && pwd) name=$3 real=${4:-}
export LC_ALL=C
case=$cases/$name
work=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$work" "$bin"' EXIT
[ -f "$case/nostub" ] || cp "$(dirname "$0")/stubs/ztc1" "$bin/"
cp -R "$case/." "$work/"
cd "$work"
rm -rf out args nostub calls stdout stderr status absent stdout_to
read_case_args
export STUB_LOG=$work/.calls REAL_ZTC1=$real STUB_MARK="mark-$$-$RANDOM-$name"
touch "$STUB_LOG"
stdout_to=$work/.stdout
[ -f "$case/stdout_to" ] && { stdout_to=$(<"$case/stdout_to"); : >"$work/.stdout"; }
PATH="$bin:/usr/bin:/bin" "$program" "${args[@]}" >"$stdout_to" 2>"$work/.stderr"
status=$?
failed=0
check_streams
check_status "$status"
check_calls cov
check_absent
check_out_files
exit $failed
