#!/usr/bin/env bash
# run_case.sh ZTC CASES NAME: runs ZTC in a scratch copy of CASES/NAME with the
# arguments of its file "args" (one per line) and the stand-ins of ../stubs as
# ztc1 and ztasm first on PATH (but none named in the file "nostub"), with
# ZTC_LIB unset unless the file "env" sets it (lines NAME=value). Compares
# standard output, standard error and the exit status with "stdout", "stderr"
# and "status" (absent: empty, empty, 0), the stand-ins' log with "calls"
# (temporary names read /tmp/zta.N; absent: no calls), and every file of the
# directory "out" with the file of that name the run left. Every temporary
# file handed to ztc1 must be gone afterwards.
set -u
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
args=()
if [ -f "$case/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case/args"
fi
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
for stream in stdout stderr; do
  expected=/dev/null
  [ -f "$case/$stream" ] && expected=$case/$stream
  if ! cmp -s "$expected" "$work/.$stream"; then
    echo "$name: $stream differs"
    diff "$expected" "$work/.$stream" | head -30
    failed=1
  fi
done
expected_status=0
[ -f "$case/status" ] && expected_status=$(<"$case/status")
if [ "$status" != "$expected_status" ]; then
  echo "$name: exit status $status, expected $expected_status"
  failed=1
fi
expected=/dev/null
[ -f "$case/calls" ] && expected=$case/calls
if ! sed -E 's#/tmp/zta\.[0-9a-f]+#/tmp/zta.N#g' "$STUB_LOG" | cmp -s "$expected" -; then
  echo "$name: calls differ"
  diff "$expected" <(sed -E 's#/tmp/zta\.[0-9a-f]+#/tmp/zta.N#g' "$STUB_LOG") | head -30
  failed=1
fi
for temporary in $(grep -oE '/tmp/zta\.[0-9a-f]+' "$STUB_LOG" | sort -u); do
  if [ -e "$temporary" ] && grep -qF "$STUB_MARK" "$temporary" 2>/dev/null; then
    echo "$name: $temporary was left behind"
    rm -f "$temporary"
    failed=1
  fi
done
if [ -d "$case/out" ]; then
  for expected in "$case/out"/*; do
    file=$(basename "$expected")
    if ! sed "s/$STUB_MARK/MARK/" "$work/$file" 2>/dev/null | cmp -s "$expected" -; then
      echo "$name: output $file differs"
      diff "$expected" <(sed "s/$STUB_MARK/MARK/" "$work/$file") | head -30
      failed=1
    fi
  done
fi
exit $failed
