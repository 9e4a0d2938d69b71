# Checks shared by the end-to-end case runners, sourced by them. Each reads
# the runner's $case (the case directory), $work (the scratch copy the program
# ran in) and $name, and sets failed=1 on a mismatch after saying what differs.

# The lines of $case/args (one argument each) into the array args.
read_case_args() {
  args=()
  if [ -f "$case/args" ]; then
    while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case/args"
  fi
}

# check_stream STREAM EXPECTED: $work/.STREAM against the file EXPECTED.
check_stream() {
  if ! cmp -s "$2" "$work/.$1"; then
    echo "$name: $1 differs"
    diff "$2" "$work/.$1" | head -30
    failed=1
  fi
}

# check_streams: standard output and error against $case/stdout and
# $case/stderr (absent: empty).
check_streams() {
  local stream expected
  for stream in stdout stderr; do
    expected=/dev/null
    [ -f "$case/$stream" ] && expected=$case/$stream
    check_stream "$stream" "$expected"
  done
}

# check_status STATUS: against $case/status (absent: 0).
check_status() {
  local expected_status=0
  [ -f "$case/status" ] && expected_status=$(<"$case/status")
  if [ "$1" != "$expected_status" ]; then
    echo "$name: exit status $1, expected $expected_status"
    failed=1
  fi
}

# check_calls PREFIX: the stand-in's log $STUB_LOG, with each temporary name
# /tmp/<the run's own directory>/PREFIX.<hex> read as /tmp/RUN/PREFIX.N,
# against $case/calls (absent: no calls); the run's directory must be gone.
check_calls() {
  local pattern="/tmp/[a-z]+\\.[A-Za-z0-9]{6}/$1\\.[0-9a-f]+" expected=/dev/null temporary
  [ -f "$case/calls" ] && expected=$case/calls
  if ! sed -E "s#$pattern#/tmp/RUN/$1.N#g" "$STUB_LOG" | cmp -s "$expected" -; then
    echo "$name: calls differ"
    diff "$expected" <(sed -E "s#$pattern#/tmp/RUN/$1.N#g" "$STUB_LOG") | head -30
    failed=1
  fi
  for temporary in $(grep -oE "$pattern" "$STUB_LOG" | sort -u); do
    if [ -e "$(dirname "$temporary")" ]; then
      echo "$name: $(dirname "$temporary") was left behind"
      rm -rf "$(dirname "$temporary")"
      failed=1
    fi
  done
}

# check_out_files [FILTER...]: each file of $case/out against the file of that
# name in $work, read through the command FILTER when one is given.
check_out_files() {
  local expected file
  [ -d "$case/out" ] || return 0
  for expected in "$case/out"/*; do
    file=$(basename "$expected")
    if [ $# -gt 0 ]; then
      if ! "$@" 2>/dev/null <"$work/$file" | cmp -s "$expected" -; then
        echo "$name: output $file differs"
        diff "$expected" <("$@" 2>/dev/null <"$work/$file") | head -30
        failed=1
      fi
    elif ! cmp -s "$expected" "$work/$file"; then
      echo "$name: output $file differs"
      diff "$expected" "$work/$file" | head -30
      failed=1
    fi
  done
}

# check_absent: no file named in $case/absent exists in $work.
check_absent() {
  local file
  [ -f "$case/absent" ] || return 0
  while IFS= read -r file || [ -n "$file" ]; do
    if [ -e "$work/$file" ]; then
      echo "$name: $file should not exist"
      failed=1
    fi
  done <"$case/absent"
}
