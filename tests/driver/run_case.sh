#!/usr/bin/env bash
# run_case.sh ZTC CASES NAME: runs ZTC in a scratch copy of CASES/NAME with the
# arguments of its file "args" (one per line) and the stand-ins of ../stubs as
# ztc1 and ztasm first on PATH (but none named in the file "nostub"), with
# ZTC_LIB unset unless the file "env" sets it (lines NAME=value). Compares
# standard output, standard error and the exit status with "stdout", "stderr"
# and "status" (absent: empty, empty, 0), the stand-ins' log with "calls"
# (temporary names read /tmp/RUN/zta.N; absent: no calls), and every file of the
# directory "out" with the file of that name the run left. Every temporary
# file handed to ztc1 must be gone afterwards.
set -u
source "$(dirname "$0")/../support/case_checks.sh"
ztc=$1 cases=$2 name=$3
export LC_ALL=C
case=$cases/$name
work=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$work" "$bin"' EXIT
for stub in ztc1 ztasm; do
  if ! grep -qx "$stub" "$case/nostub" 2>/dev/null; then cp "$(dirname "$0")/stubs/$stub" "$bin/"; fi
done
cp -R "$case/." "$work/"
cd "$work"
rm -rf out args env nostub calls stdout stderr status
read_case_args
unset ZTC_LIB
if [ -f "$case/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do export "$line"; done <"$case/env"
fi
# A mark the stand-in writes into each file it makes, so that a temporary file
# left behind is told apart from one another run made under the same name.
export STUB_LOG=$work/.calls STUB_MARK="mark-$$-$RANDOM-$name"
touch "$STUB_LOG"
PATH="$bin:/usr/bin:/bin" "$ztc" "${args[@]}" >"$work/.stdout" 2>"$work/.stderr"
status=$?
failed=0
check_streams
check_status "$status"
check_calls zta
check_out_files sed "s/$STUB_MARK/MARK/"
exit $failed
