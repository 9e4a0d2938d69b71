#!/usr/bin/env bash
# run.sh SCENARIO BIN ZTC1 ZTASM ZTC ZTCOV ZTPROF: runs one scenario with the
# real programs in a scratch directory (the programs found through PATH as
# ztc1, ztasm and so on) and says what went wrong; status 0 when nothing did.
set -u
scenario=$1 ztc1=$3 ztasm=$4 ztc=$5 ztcov=$6 ztprof=$7
export LC_ALL=C
work=$(mktemp -d)
bin=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work" "$bin"' EXIT
for program in "$ztc1" "$ztasm" "$ztc" "$ztcov" "$ztprof"; do ln -s "$program" "$bin/$(basename "$program")"; done
export PATH="$bin:$PATH"
cd "$work"
failed=0

fail() {
  echo "$scenario: $*"
  failed=1
}

# skip WHY: the scenario cannot run here.
skip() {
  echo "$scenario: skipped: $*"
  exit 77
}

# Runs a command as a user other than root when the test runs as root, so
# that permissions hold; as itself otherwise. allow_other_user first lets
# that user read the scratch directory.
allow_other_user() {
  [ "$(id -u)" != 0 ] || command -v setpriv >/dev/null || skip "needs setpriv to run as another user"
  chmod -R a+rX "$work" "$bin"
  # A build that user cannot reach (under a private home) is no fault of ours.
  local program
  for program in ztc1 ztasm; do
    as_other_user "$program" --version >/dev/null 2>&1 || skip "the other user cannot run $program here"
  done
}
as_other_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

# Both programs, as that user, replace DIR/out.zta and DIR/out.ztc with the
# expected bytes.
replace_both_as_other_user() {
  as_other_user ztc1 -o "$1/out.zta" good.zt
  expect "ztc1 status" $? 0
  cmp -s "$1/out.zta" expected.zta || fail "ztc1's output differs"
  as_other_user ztasm -o "$1/out.ztc" expected.zta
  expect "ztasm status" $? 0
  cmp -s "$1/out.ztc" expected.ztc || fail "ztasm's output differs"
}

# expect WHAT ACTUAL EXPECTED
expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

printf '<ZtASSIGN NAME="g.x" VALUE="1">Hello\n' >good.zt
printf 'Hello\n</ZtIF>\n' >bad.zt
mkdir plugins
"$ztc1" -o expected.zta good.zt || fail "good.zt does not compile"

# The files of the scratch directory but the wrapper's log, one line.
listing() { ls -A -I temporaries | tr '\n' ' '; }

# A file's inode and change time: tells it apart from a later file of another
# run (other test runs use the same /tmp names).
identity() { stat -c '%i/%z' "$1" 2>/dev/null | tr ' ' _; }

# A wrapper ztc1 first on PATH: logs the name after -o ($output) with the
# identity of the file there, runs the command $1, then logs what stands
# there after it, and ends as the command did.
wrap_compiler() {
  rm -f "$bin/ztc1"
  cat >"$bin/ztc1" <<WRAPPER
#!/usr/bin/env bash
$(declare -f identity)
# The name after -o: ztc passes it second, ztcov third.
output= previous=
for argument; do [ "\$previous" = -o ] && output=\$argument; previous=\$argument; done
echo "\$output \$(identity "\$output")" >>"$work/temporaries"
$1
status=\$?
[ -e "\$output" ] && echo "\$output \$(identity "\$output")" >>"$work/temporaries"
# A command that a signal ended ends the wrapper the same way.
[ \$status -gt 128 ] && kill -\$((status - 128)) \$\$
exit \$status
WRAPPER
  chmod +x "$bin/ztc1"
}
: >"$work/temporaries"

# No file the wrapper logged is left at its temporary name.
check_temporaries_gone() {
  local name logged
  while read -r name logged; do
    [ -n "$logged" ] && [ "$(identity "$name")" = "$logged" ] && fail "$name was left behind"
  done <"$work/temporaries"
}

# check_run_directories_gone [WHAT]: no run's own directory that held a
# temporary name the wrapper logged is left.
check_run_directories_gone() {
  local name
  while read -r name _; do
    [ -e "$(dirname "$name")" ] && fail "${1:+$1: }$(dirname "$name") was left behind"
  done <"$work/temporaries"
}

case $scenario in

compiler_output_through_link)
  # A failed run keeps the link and its file; a run that succeeds replaces
  # the file the link names, and the link stays.
  echo old >target.zta
  ln -s target.zta link.zta
  ztc1 -o link.zta bad.zt 2>/dev/null
  expect "status of a failed run" $? 1
  [ -L link.zta ] || fail "the link was removed"
  expect "target after a failed run" "$(cat target.zta)" old
  ztc1 -o link.zta good.zt
  expect "status" $? 0
  [ -L link.zta ] || fail "the link was replaced"
  cmp -s target.zta expected.zta || fail "the link's file was not written"
  expect "files" "$(listing)" "bad.zt expected.zta good.zt link.zta plugins target.zta "
  # A link that names /proc/self/fd/1, as /dev/stdout does: written in place
  # and never removed, whatever standard output is.
  ln -s /proc/self/fd/1 stdout.zta
  ztc1 -o stdout.zta bad.zt >captured 2>/dev/null
  [ -L stdout.zta ] || fail "a link to standard output was removed"
  ztc1 -o stdout.zta good.zt >captured
  cmp -s captured expected.zta || fail "output through /proc/self/fd/1 differs"
  ;;

compiler_output_regular_file)
  # A failed run never leaves a cut-off file: the earlier one stays whole,
  # with no temporary file beside it.
  echo old >out.zta
  chmod 640 out.zta
  ztc1 -o out.zta good.zt bad.zt 2>/dev/null
  expect "status" $? 1
  expect "content after a failed run" "$(cat out.zta)" old
  ztc1 -o new.zta bad.zt 2>/dev/null
  [ -e new.zta ] && fail "a failed run created its output"
  ztc1 -o out.zta good.zt
  cmp -s out.zta expected.zta || fail "the output was not written"
  expect "permissions" "$(stat -c %a out.zta)" 640
  expect "files" "$(listing)" "bad.zt expected.zta good.zt out.zta plugins "
  ;;

compiler_output_not_regular)
  # Standard output, a pipe and a device keep working and are never removed.
  ztc1 -o /dev/stdout good.zt >captured
  cmp -s captured expected.zta || fail "output to /dev/stdout differs"
  ztc1 -o /dev/stdout good.zt | cat >piped
  cmp -s piped expected.zta || fail "output to /dev/stdout through a pipe differs"
  ztc1 -o /dev/stdout bad.zt >captured 2>/dev/null
  expect "status" $? 1
  [ -e /dev/stdout ] || fail "/dev/stdout was removed"
  mkfifo fifo
  cat fifo >from_fifo &
  ztc1 -o fifo good.zt
  wait
  cmp -s from_fifo expected.zta || fail "output to a pipe differs"
  cat fifo >/dev/null &
  ztc1 -o fifo bad.zt 2>/dev/null
  wait
  [ -p fifo ] || fail "the pipe was removed"
  ln -s /dev/null null.zta
  ztc1 -o null.zta bad.zt 2>/dev/null
  [ -L null.zta ] || fail "a link to a device was removed"
  [ -c /dev/null ] || fail "/dev/null was removed"
  ;;

standard_output_full)
  # --help and --version that cannot be written fail with the system's text.
  for program in ztc1 ztasm ztc ztcov ztprof; do
    for option in --help --version; do
      "$program" $option >/dev/full 2>stderr
      expect "$program $option status" $? 1
      expect "$program $option message" "$(cat stderr)" "$program: Unable to write standard output: No space left on device"
      "$program" $option >/dev/null 2>stderr
      expect "$program $option status to /dev/null" $? 0
    done
  done
  ;;

driver_success_and_failure)
  # No temporary file is left, whether ztc1 or ztasm fails or all succeeds.
  wrap_compiler "\"$ztc1\" \"\$@\""
  ztc -B plugins good.zt
  expect "status" $? 0
  "$ztasm" -o expected.ztc expected.zta
  cmp -s good.ztc expected.ztc || fail "the compiled file differs"
  ztc -B plugins bad.zt 2>/dev/null
  expect "status of a failed compilation" $? 1
  [ -e bad.ztc ] && fail "a failed compilation made bad.ztc"
  printf 'foo\n' >bogus.zta
  wrap_compiler "cp \"$work/bogus.zta\" \"\$2\""
  ztc -B plugins -o failed.ztc good.zt 2>/dev/null
  expect "status of a failed assembly" $? 1
  check_temporaries_gone
  ;;

driver_removes_only_its_own)
  # ztc's temporary names lie in a directory of the run's own, which only
  # its user may enter, so no other run's file can take one; the directory
  # goes whole, and a file of another run in /tmp is left alone.
  theirs=$(mktemp /tmp/zta.XXXXXX)
  wrap_compiler "stat -c %a \"\$(dirname \"\$2\")\" >\"$work/mode\"; \"$ztc1\" \"\$@\""
  ztc -B plugins bad.zt 2>/dev/null
  expect "status" $? 1
  name=$(head -1 temporaries | cut -d' ' -f1)
  expect "the run's directory" "$(dirname "$name")" "$(dirname "$name" | grep -E '^/tmp/ztc\.[A-Za-z0-9]{6}$')"
  expect "its mode" "$(cat mode)" 700
  [ -e "$(dirname "$name")" ] && fail "$(dirname "$name") was left behind"
  [ -e "$theirs" ] || fail "another run's file was removed"
  rm -f "$theirs"
  ;;

driver_concurrent_runs)
  # Two runs at once, one failing again and again: every good run's output
  # is whole and no temporary file is left.
  wrap_compiler "\"$ztc1\" \"\$@\""
  "$ztasm" -o expected.ztc expected.zta
  for i in $(seq 1 8); do ztc -B plugins bad.zt 2>/dev/null; done &
  for i in $(seq 1 8); do
    ztc -B plugins -o "good$i.ztc" good.zt || fail "run $i failed"
  done
  wait
  for i in $(seq 1 8); do cmp -s "good$i.ztc" expected.ztc || fail "good$i.ztc differs"; done
  check_temporaries_gone
  ;;

driver_signals)
  # A signal that ends a program (SIGTERM, SIGINT, SIGHUP, SIGQUIT, but also
  # SIGXCPU, SIGALRM, SIGUSR1 and the like) to ztc while ztc1 runs: ztc1 is
  # stopped and the temporary file and the run's directory removed; ztc ends
  # by the signal.
  set -m  # background jobs keep SIGINT
  ulimit -c 0  # SIGQUIT and SIGXCPU dump no core here
  wrap_compiler "exec sleep 60"
  for signal in TERM INT HUP QUIT XCPU ALRM USR1 USR2 RTMIN; do
    : >temporaries
    ztc -B plugins good.zt &
    pid=$!
    for i in $(seq 1 100); do [ -s temporaries ] && break; sleep 0.1; done
    name=$(head -1 temporaries | cut -d' ' -f1)
    [ -e "$name" ] || fail "$signal: ztc1 was not started"
    sleep 0.2
    child=$(pgrep -P "$pid")
    kill -$signal "$pid"
    wait "$pid"
    expect "$signal: status" $? $((128 + $(kill -l $signal)))
    [ -n "$child" ] && kill -0 "$child" 2>/dev/null && { fail "$signal: ztc1 still runs"; kill "$child"; }
    check_temporaries_gone
    check_run_directories_gone "$signal"
  done
  ;;

compiler_signals)
  # ztc1 ended by a signal while it writes, any that ends a program: its
  # temporary file goes, and the earlier output stays. It waits here on a
  # pipe no one writes to.
  set -m
  ulimit -c 0
  mkfifo input.zt
  echo old >out.zta
  for signal in TERM INT HUP QUIT XCPU ALRM USR1 USR2 VTALRM PROF RTMIN RTMAX SEGV; do
    ztc1 -o out.zta input.zt 2>stderr &
    pid=$!
    for i in $(seq 1 100); do [ -e out.zta.0 ] && break; sleep 0.1; done
    [ -e out.zta.0 ] || fail "$signal: no temporary file beside out.zta"
    kill -$signal "$pid"
    wait "$pid"
    status=$? expected=$((128 + $(kill -l $signal)))
    # A sanitizer build hands SIGSEGV on to the sanitizer, which reports it
    # and ends with status 1.
    [ $signal = SEGV ] && grep -qa __asan_init "$ztc1" && expected=1
    rm stderr
    expect "$signal: status" $status $expected
    expect "$signal: files" "$(listing)" "bad.zt expected.zta good.zt input.zt out.zta plugins "
    expect "$signal: output" "$(cat out.zta)" old
  done
  ;;

coverage_output_order)
  # ztc1's messages follow the Source line they belong to, also when both
  # streams go to one file.
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tbad.zt\t1\t\n' >run.log
  ztcov run.log >report 2>&1
  expect "status" $? 0
  expect "report" "$(cut -c1-40 report | head -3)" "      -:      0:Source:bad.zt
bad.zt:2: CE_126: </ZtIF> found without 
      -:      0:Warning: Unable to deter"
  ;;

assembler_output_not_regular)
  # ztasm, and ztc through it, write a compiled file to /dev/null, to
  # standard output through a pipe and to a named pipe: the bytes are those
  # of a regular file. A device that takes nothing fails with its reason.
  ztasm -o expected.ztc expected.zta || fail "expected.zta does not assemble"
  ztasm -o /dev/null expected.zta 2>stderr
  expect "ztasm to /dev/null: status" $? 0
  expect "ztasm to /dev/null: message" "$(cat stderr)" ""
  ztasm -o /dev/stdout expected.zta | cat >piped
  cmp -s piped expected.ztc || fail "ztasm through a pipe differs"
  mkfifo fifo
  cat fifo >from_fifo &
  ztasm -o fifo expected.zta
  expect "ztasm to a named pipe: status" $? 0
  wait
  cmp -s from_fifo expected.ztc || fail "ztasm to a named pipe differs"
  ztc -B plugins -o /dev/null good.zt
  expect "ztc to /dev/null: status" $? 0
  ztc -B plugins -o /dev/stdout good.zt | cat >piped
  cmp -s piped expected.ztc || fail "ztc through a pipe differs"
  ztasm -o /dev/full expected.zta 2>stderr
  expect "ztasm to /dev/full: status" $? 1
  expect "ztasm to /dev/full: message" "$(cat stderr)" "ztasm: Unable to write '/dev/full': No space left on device"
  ztc -B plugins -o /dev/full good.zt 2>stderr
  expect "ztc to /dev/full: status" $? 1
  expect "ztc to /dev/full: message" "$(cat stderr)" "ztasm: Unable to write '/dev/full': No space left on device"
  ;;

output_in_read_only_directory)
  # A writable file in a directory where no file can be made beside it is
  # built in /tmp and copied over, then cut to its new length; a missing
  # file cannot be made there, and the message names it. Root passes every permission
  # check, so as root the programs run as another user.
  ztasm -o expected.ztc expected.zta
  allow_other_user
  mkdir ro
  for out in ro/out.zta ro/out.ztc; do
    head -c 4000 /dev/zero | tr '\0' x >"$out"
    chmod 666 "$out"
  done
  chmod 555 ro
  # A failed run leaves the file whole: the new one is built elsewhere first.
  cp ro/out.zta before.zta
  as_other_user ztc1 -o ro/out.zta good.zt bad.zt 2>/dev/null
  expect "a failed run: status" $? 1
  cmp -s ro/out.zta before.zta || fail "a failed run changed ro/out.zta"
  replace_both_as_other_user ro
  as_other_user ztc1 -o ro/new.zta good.zt 2>stderr
  expect "a new file: status" $? 1
  expect "a new file: message" "$(cat stderr)" "ztc1: Unable to create 'ro/new.zta': Permission denied"
  expect "files" "$(ls -A ro | tr '\n' ' ')" "out.zta out.ztc "
  ;;

output_in_sticky_directory)
  # Another user's writable file in a sticky directory such as /tmp cannot
  # be renamed over: the finished file is copied into it, which stays that
  # user's. Needs root to make files of two other users.
  [ "$(id -u)" = 0 ] || skip "needs root"
  ztasm -o expected.ztc expected.zta
  allow_other_user
  mkdir sticky
  chmod 1777 sticky
  for out in sticky/out.zta sticky/out.ztc; do
    head -c 4000 /dev/zero | tr '\0' x >"$out"
    chown 65533:65533 "$out"
    chmod 666 "$out"
  done
  replace_both_as_other_user sticky
  expect "owners" "$(stat -c %u sticky/out.zta sticky/out.ztc | tr '\n' ' ')" "65533 65533 "
  expect "files" "$(ls -A sticky | tr '\n' ' ')" "out.zta out.ztc "
  ;;

output_with_longest_name)
  # A file name of 255 bytes leaves no room for a temporary name beside it:
  # the file is written in place, whether it exists or not.
  ztasm -o expected.ztc expected.zta
  long=$(head -c 255 /dev/zero | tr '\0' a)
  other=$(head -c 255 /dev/zero | tr '\0' b)
  head -c 4000 /dev/zero | tr '\0' x >"$long"
  ztc1 -o "$long" good.zt
  expect "ztc1 status" $? 0
  cmp -s "$long" expected.zta || fail "ztc1's output differs"
  ztasm -o "$long" expected.zta
  expect "ztasm status" $? 0
  cmp -s "$long" expected.ztc || fail "ztasm's output differs"
  ztc -B plugins -o "$other" good.zt
  expect "ztc status" $? 0
  cmp -s "$other" expected.ztc || fail "ztc's output differs"
  ;;

output_bind_mounted)
  # A file mounted over another cannot be renamed over ("Device or resource
  # busy"): the finished file is copied into it. Only where mounts can be
  # made; the mount lives in a mount namespace of its own.
  unshare -m true 2>/dev/null || skip "no mount namespace here"
  ztasm -o expected.ztc expected.zta
  for out in out.zta out.ztc; do
    head -c 4000 /dev/zero | tr '\0' x >"$out.source"
    : >"$out"
  done
  unshare -m bash -c "mount --bind out.zta.source out.zta && mount --bind out.ztc.source out.ztc || exit 77
    ztc1 -o out.zta good.zt && ztasm -o out.ztc expected.zta" 2>stderr
  status=$?
  [ $status = 77 ] && skip "mount --bind does not work here"
  expect "status" $status 0
  expect "message" "$(cat stderr)" ""
  cmp -s out.zta.source expected.zta || fail "ztc1's output differs"
  cmp -s out.ztc.source expected.ztc || fail "ztasm's output differs"
  expect "files" "$(listing)" "bad.zt expected.zta expected.ztc good.zt out.zta out.zta.source out.ztc out.ztc.source plugins stderr "
  ;;

output_is_an_input)
  # An output that is one of the inputs, by any name, is refused before
  # anything is opened for writing: the message, status 1, every file as it
  # was, and no ztc1 started. ztcov writing over a source of more than 64 KiB
  # used to read its own listing back without end: a file-size limit and a
  # time limit stop such a run here.
  wrap_compiler "\"$ztc1\" \"\$@\""
  cp good.zt page.zt
  ln page.zt hard.zt
  ln -s page.zt soft.zt
  ln expected.zta hard.zta
  cp good.zt copy.ztc
  cp expected.zta source.zta
  for i in $(seq 1 3000); do printf 'line %d of a long page\n' "$i"; done >long.zt
  {
    printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tlong.zt\t1\t\n'
    printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tpage.zt\t1\t\n'
    printf 'Mar 14 2025 10:00:00.000000\t7\tFunction Call\tpage.ztc\tpage.zt\t1\tf\n'
    printf 'Mar 14 2025 10:00:00.000100\t7\tFunction Return\tpage.ztc\tpage.zt\t1\tf\n'
  } >run.log
  # The name and bytes of every file here, links as links.
  state() {
    local f
    for f in $(ls -A -I temporaries -I stdout -I stderr); do
      if [ -L "$f" ]; then echo "$f -> $(readlink "$f")"; elif [ -f "$f" ]; then echo "$f $(md5sum <"$f")"; else echo "$f"; fi
    done
  }
  before=$(state)
  # program | the output named | its arguments
  while IFS='|' read -r program output arguments; do
    : >temporaries
    # shellcheck disable=SC2086
    (ulimit -f 20000; timeout 20 "$program" $arguments) >stdout 2>stderr
    status=$?
    expect "$program $arguments: status" $status 1
    expect "$program $arguments: message" "$(cat stderr)" "$program: Output file '$output' is also an input file"
    expect "$program $arguments: standard output" "$(cat stdout)" ""
    [ "$(state)" = "$before" ] || fail "$program $arguments: the files changed"
    [ "$program" != ztc1 ] && [ -s temporaries ] && fail "$program $arguments: ztc1 was started"
  done <<'CASES'
ztc1|page.zt|-o page.zt page.zt
ztc1|soft.zt|-o soft.zt good.zt page.zt
ztasm|expected.zta|-o expected.zta expected.zta
ztasm|hard.zta|-o hard.zta expected.zta
ztc|page.zt|-B plugins -o page.zt page.zt
ztc|hard.zt|-B plugins -o hard.zt good.zt page.zt
ztc|copy.ztc|-B plugins copy.ztc
ztc|source.zta|-B plugins -c source.zta
ztprof|run.log|-o run.log run.log
ztcov|run.log|-o run.log run.log
ztcov|long.zt|-o long.zt run.log
ztcov|soft.zt|-o soft.zt run.log
CASES
  # A file the source includes, interpreted or raw, is an input too.
  cp good.zt inc.zt
  printf 'a <ZtINCLUDE FILE="inc.zt"> b\n' >interpreted.zt
  printf 'a <ZtINCLUDE FILE="inc.zt" INTERPRET="off"> b\n' >raw.zt
  ln -s inc.zt inc.link
  before=$(state)
  for source in interpreted.zt raw.zt; do
    for output in inc.zt inc.link; do
      ztc1 -o $output $source 2>stderr
      expect "ztc1 -o $output $source: status" $? 1
      expect "ztc1 -o $output $source: message" "$(cat stderr)" \
        "$source:1: CE_186: ZtINCLUDE cannot open file 'inc.zt': Output file '$output' is also an input file"
      [ "$(state)" = "$before" ] || fail "ztc1 -o $output $source: the files changed"
    done
  done
  # Reading and writing one device overwrites nothing.
  ztc1 -o /dev/null /dev/null
  expect "status of /dev/null to /dev/null" $? 0
  ;;

closed_standard_descriptors)
  # A program started with standard input, output or error closed gives no
  # file of its own that place: its messages never land in an output, and
  # an output never lands on an input.
  printf '<ZtFOO>\n' >warn.zt
  "$ztc1" -o warn.zta warn.zt 2>/dev/null
  "$ztasm" -o warn.ztc warn.zta
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tbad.zt\t1\t\n' >trace.log
  ztcov -o expected.lst trace.log 2>/dev/null
  printf 'not a log line\n' >empty.log
  # ztprof has nothing to output there: its earlier report stays.
  echo old >o5.txt
  echo old >o6.txt
  echo old >o7.txt
  echo old >old.txt
  cp expected.zta in.zta
  # status | the file written | what it must hold | the command
  while IFS='|' read -r status written expected command; do
    eval "$command"
    expect "$command: status" $? "$status"
    cmp -s "$written" "$expected" || fail "$command: $written differs from $expected"
  done <<'CASES'
0|o1.zta|warn.zta|ztc1 -o o1.zta warn.zt 2>&-
0|o2.zta|warn.zta|ztc1 -o o2.zta warn.zt <&- >&- 2>&-
0|o3.ztc|warn.ztc|ztc -B plugins -o o3.ztc warn.zt 2>&-
0|o4.lst|expected.lst|ztcov -o o4.lst trace.log 2>&-
1|o5.txt|old.txt|ztprof -o o5.txt empty.log 2>&-
1|o6.txt|old.txt|ztprof -o /dev/stdout empty.log 2>&- 1<>o6.txt
1|o7.txt|old.txt|ztprof empty.log 2>&- >>o7.txt
CASES
  # Standard output closed: /dev/stdout is no name for the input.
  ztasm -o /dev/stdout in.zta >&- 2>/dev/null
  cmp -s in.zta expected.zta || fail "ztasm wrote over its input through a closed standard output"
  ;;

non_regular_inputs)
  # Pipes and FIFOs are read to their end, by ztc1 as by the other programs
  # (and, through ZtINCLUDE, as included files): the same output as the
  # same text in a regular file.
  "$ztasm" -o expected.ztc expected.zta
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tgood.zt\t1\t\n' >run.log
  printf 'Mar 14 2025 10:00:00.000000\t7\tFunction Call\tpage.ztc\tgood.zt\t1\tf\n' >>run.log
  printf 'Mar 14 2025 10:00:00.000100\t7\tFunction Return\tpage.ztc\tgood.zt\t1\tf\n' >>run.log
  ztprof run.log >expected.prof
  ztcov run.log >expected.lst
  timeout 20 ztc1 -o piped.zta /dev/stdin <good.zt
  expect "ztc1 from a pipe: status" $? 0
  sed 's|"/dev/stdin"|"good.zt"|' piped.zta | cmp -s - expected.zta || fail "ztc1 from a pipe differs"
  cat expected.zta | timeout 20 ztasm -o piped.ztc /dev/stdin
  cmp -s piped.ztc expected.ztc || fail "ztasm from a pipe differs"
  cat run.log | timeout 20 ztprof /dev/stdin >piped.prof
  cmp -s piped.prof expected.prof || fail "ztprof from a pipe differs"
  cat run.log | timeout 20 ztcov /dev/stdin >piped.lst
  cmp -s piped.lst expected.lst || fail "ztcov from a pipe differs"
  # The same names as regular files, then as FIFOs, one writer each.
  printf 'a <ZtINCLUDE FILE="inner.zt"> b <ZtINCLUDE FILE="raw.zt" INTERPRET="off"> c\n' >outer.zt
  printf '<ZtASSIGN NAME="g.x" VALUE="1">inner\n' >inner.zt
  printf 'raw <b>\n' >raw.zt
  cp good.zt fifo.zt
  "$ztc1" -o regular.zta fifo.zt
  "$ztc1" -o regular_outer.zta outer.zt
  rm inner.zt raw.zt fifo.zt
  mkfifo inner.zt raw.zt fifo.zt
  cat good.zt >fifo.zt &
  timeout 20 ztc1 -o fifo.zta fifo.zt
  expect "ztc1 from a FIFO: status" $? 0
  wait
  cmp -s fifo.zta regular.zta || fail "ztc1 from a FIFO differs"
  printf '<ZtASSIGN NAME="g.x" VALUE="1">inner\n' >inner.zt &
  printf 'raw <b>\n' >raw.zt &
  timeout 20 ztc1 -o fifo_outer.zta outer.zt
  expect "ztc1 including FIFOs: status" $? 0
  wait
  cmp -s fifo_outer.zta regular_outer.zta || fail "ztc1 including FIFOs differs"
  ;;

memory_limit)
  # Reading an endless input until memory runs out ends each program with
  # its own message and status 1. A sanitizer build keeps its own address
  # space and cannot run under `ulimit -v`: there the sanitizer's allocator
  # refuses large blocks instead, as a limit would, and says so on a line of
  # its own.
  own_lines='^$'
  if grep -qa __asan_init "$ztasm"; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:-}:allocator_may_return_null=1:max_allocation_size_mb=64"
    limit=unlimited
    own_lines='^==[0-9]*==WARNING: AddressSanitizer failed to allocate'
  else
    limit=200000
  fi
  # program | its arguments | the message after the base name
  while IFS='|' read -r program arguments message; do
    # shellcheck disable=SC2086
    (ulimit -v $limit; timeout 60 "$program" $arguments) >stdout 2>stderr
    expect "$program $arguments: status" $? 1
    expect "$program $arguments: message" "$(grep -v "$own_lines" stderr)" "$program: $message"
  done <<'CASES'
ztc1|-o out.zta /dev/zero|Unable to open '/dev/zero': Cannot allocate memory
ztasm|-o out.ztc /dev/zero|Unable to open '/dev/zero': Cannot allocate memory
ztprof|/dev/zero|Unable to read '/dev/zero': Cannot allocate memory
ztcov|/dev/zero|Unable to read '/dev/zero': Cannot allocate memory
CASES
  expect "files" "$(listing)" "bad.zt expected.zta good.zt plugins stderr stdout "
  ;;

file_size_limit)
  # A write past the file-size limit is reported as a failed write: status 1,
  # no program ended by SIGXFSZ, no temporary file left, and the earlier
  # output of ztc1, ztasm and ztc whole.
  for i in $(seq 1 2000); do printf '<ZtASSIGN NAME="g.x%d" VALUE="%d">Hello %d\n' "$i" "$i" "$i"; done >big.zt
  "$ztc1" -o big.zta big.zt
  for i in $(seq 1 2000); do
    printf 'Mar 14 2025 10:00:00.000000\t7\tFunction Call\tpage.ztc\tbig.zt\t%d\tf%d\n' "$i" "$i"
    printf 'Mar 14 2025 10:00:00.000100\t7\tFunction Return\tpage.ztc\tbig.zt\t%d\tf%d\n' "$i" "$i"
    printf 'Mar 14 2025 10:00:00.000100\t7\tTrace\tpage.ztc\tbig.zt\t%d\t\n' "$i"
  done >big.log
  wrap_compiler "\"$ztc1\" \"\$@\""
  # program | the output | its arguments | the message, when the program says it
  while IFS='|' read -r program output arguments message; do
    echo old >"$output"
    # shellcheck disable=SC2086
    (ulimit -f 40; "$program" -o "$output" $arguments) >/dev/null 2>stderr
    expect "$program: status" $? 1
    [ -n "$message" ] && expect "$program: message" "$(cat stderr)" "$message"
    expect "$program: output" "$(cat "$output")" old
    rm -f "$output"
  done <<'CASES'
ztc1|out.zta|big.zt|ztc1: Unable to write 'out.zta': 'out.zta.0': File too large
ztasm|out.ztc|big.zta|ztasm: Unable to write 'out.ztc': 'out.ztc.0': File too large
ztc|out.ztc|-B plugins big.zt|
ztprof|out.prof|big.log|ztprof: Unable to write 'out.prof': 'out.prof.0': File too large
ztcov|out.lst|big.log|ztcov: Unable to write 'out.lst': 'out.lst.0': File too large
CASES
  # A listing that ztcov's ztc1 cannot write fails the report: without it
  # every line of the page would pass for code.
  for i in $(seq 1 12000); do printf '<ZtASSIGN NAME="g.x" VALUE="%d">\n' "$i"; done >long.zt
  printf 'Mar 14 2025 10:00:00.000100\t7\tTrace\tpage.ztc\tlong.zt\t1\t\n' >long.log
  echo old >out.lst
  (ulimit -f 40; ztcov -o out.lst long.log) >/dev/null 2>stderr
  expect "ztcov, listing too large: status" $? 1
  expect "ztcov, listing too large: message" "$(sed 's|/tmp/ztcov\.[^/]*/|TMP/|g' stderr)" \
    "ztc1: Unable to write 'TMP/cov.0': 'TMP/cov.0.0': File too large"
  expect "ztcov, listing too large: output" "$(cat out.lst)" old
  rm -f out.lst long.zt long.log
  expect "files" "$(listing)" "bad.zt big.log big.zt big.zta expected.zta good.zt plugins stderr "
  # ztc's temporary file, and the one its ztc1 wrote beside it, are gone.
  check_temporaries_gone
  while read -r name _; do
    [ -e "$name.0" ] && fail "$name.0 was left behind"
  done <temporaries
  ;;

outputs_read_as_inputs)
  # ztc1 under ztc and ztcov writes a temporary file, yet a file the source
  # includes, interpreted or raw, is refused as the caller's output; a
  # regular file on standard output is the report's output. Every file stays
  # as it was.
  cp good.zt header.zt
  printf 'a <ZtINCLUDE FILE="header.zt"> b\n' >interpreted.zt
  printf 'a <ZtINCLUDE FILE="header.zt" INTERPRET="off"> b\n' >raw.zt
  for source in interpreted raw good; do
    printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\t%s.zt\t1\t\n' $source >$source.log
  done
  {
    printf 'Mar 14 2025 10:00:00.000000\t7\tFunction Call\tpage.ztc\tgood.zt\t1\tf\n'
    printf 'Mar 14 2025 10:00:00.000100\t7\tFunction Return\tpage.ztc\tgood.zt\t1\tf\n'
  } >calls.log
  # A plain page part, included two files deep, named by no trace line.
  mkdir parts
  printf '<p>header</p>\n' >parts/header.zt
  printf 'x <ZtINCLUDE FILE="parts/header.zt"> y\n' >parts/frame.zt
  printf '<ZtASSIGN NAME="g.x" VALUE="1">\n<ZtINCLUDE FILE="parts/frame.zt">\n' >page.zt
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tpage.zt\t1\t\n' >page.log
  refusal="CE_186: ZtINCLUDE cannot open file 'header.zt': Output file"
  deep="In file included from page.zt at line 2\nparts/frame.zt:1: CE_186: ZtINCLUDE cannot open file 'parts/header.zt': Output file"
  state() { md5sum header.zt good.zt good.log calls.log parts/header.zt; }
  before=$(state)
  # the command | its status | its messages (\n between lines)
  while IFS='|' read -r command status messages; do
    (ulimit -f 20000; eval "timeout 20 $command") 2>stderr
    expect "$command: status" $? "$status"
    expect "$command: messages" "$(cat stderr)" "$(printf '%b' "$messages")"
    [ "$(state)" = "$before" ] || fail "$command: the files changed"
  done <<CASES
ztc -B plugins -o header.zt interpreted.zt|1|interpreted.zt:1: $refusal 'header.zt' is also an input file
ztc -B plugins -o header.zt raw.zt|1|raw.zt:1: $refusal 'header.zt' is also an input file
ztcov good.log >>good.zt|1|ztcov: Standard output is also an input file
ztcov good.log >>good.log|1|ztcov: Standard output is also an input file
ztprof calls.log >>calls.log|1|ztprof: Standard output is also an input file
CASES
  # An include that is not the output is read as before.
  ztc -B plugins -o page.ztc interpreted.zt
  expect "ztc with an include: status" $? 0
  # ztcov's ztc1 -L lists no line of an include, yet reads every include, at
  # any depth, for the files it includes in turn: ztcov learns of the
  # refusal, fails, and takes back what it appended to standard output.
  while IFS='|' read -r command messages; do
    (eval "timeout 20 $command") 2>stderr
    expect "$command: status" $? 1
    expect "$command: messages" "$(cat stderr)" "$(printf '%b' "$messages")"
    [ "$(state)" = "$before" ] || fail "$command: the files changed"
  done <<CASES
ztcov -o header.zt interpreted.log|interpreted.zt:1: $refusal 'header.zt' is also an input file\nztcov: Output file 'header.zt' is also an input file
ztcov -o header.zt raw.log|raw.zt:1: $refusal 'header.zt' is also an input file\nztcov: Output file 'header.zt' is also an input file
ztcov interpreted.log >>header.zt|interpreted.zt:1: $refusal '/dev/stdout' is also an input file\nztcov: Output file '/dev/stdout' is also an input file
ztcov -o parts/header.zt page.log|$deep 'parts/header.zt' is also an input file\nztcov: Output file 'parts/header.zt' is also an input file
ztcov page.log >>parts/header.zt|$deep '/dev/stdout' is also an input file\nztcov: Output file '/dev/stdout' is also an input file
CASES
  # Elsewhere the listing is the page's own, includes or not.
  ztcov -o page.lst page.log
  expect "ztcov with includes: status" $? 0
  expect "ztcov with includes: listing" "$(cat page.lst)" "      -:      0:Source:page.zt
      1:      1:<ZtASSIGN NAME=\"g.x\" VALUE=\"1\">
      -:      2:<ZtINCLUDE FILE=\"parts/frame.zt\">"
  ;;

in_place_output_and_includes)
  # An output written in place (standard output or another descriptor on a
  # regular file the shell did not cut) is touched only once every file the
  # run reads, at any depth of includes, has been checked: a run that
  # includes it is refused, by ztc1 alone and under ztc -c and -d, and the
  # file stays whole. A run that does not read it writes it as before.
  for i in $(seq 1 3000); do printf 'line %d of the header\n' "$i"; done >header.zt
  printf 'a <ZtINCLUDE FILE="header.zt"> b\n' >page.zt
  printf 'a <ZtINCLUDE FILE="header.zt" INTERPRET="off"> b\n' >raw.zt
  printf 'a\n<ZtINCLUDE FILE="page.zt"> b\n' >outer.zt
  before=$(md5sum <header.zt)
  refusal="CE_186: ZtINCLUDE cannot open file 'header.zt': Output file"
  nested="In file included from outer.zt at line 2\\npage.zt:1: $refusal"
  # the command | its messages (\n between lines)
  while IFS='|' read -r command messages; do
    (eval "timeout 20 $command") 2>stderr
    expect "$command: status" $? 1
    expect "$command: messages" "$(cat stderr)" "$(printf '%b' "$messages")"
    expect "$command: header.zt" "$(md5sum <header.zt)" "$before"
  done <<CASES
ztc1 -o /dev/stdout page.zt >>header.zt|page.zt:1: $refusal '/dev/stdout' is also an input file
ztc1 -o /dev/stdout raw.zt 1<>header.zt|raw.zt:1: $refusal '/dev/stdout' is also an input file
ztc1 -o /dev/fd/3 outer.zt 3>>header.zt|$nested '/dev/fd/3' is also an input file
ztc1 -o /dev/stdout good.zt page.zt >>header.zt|page.zt:1: $refusal '/dev/stdout' is also an input file
ztc1 -d -o /dev/stdout outer.zt >>header.zt|$nested '/dev/stdout' is also an input file
ztc -B plugins -c -o /dev/stdout outer.zt >>header.zt|$nested '/dev/stdout' is also an input file
ztc -B plugins -d -o /dev/stdout page.zt >>header.zt|page.zt:1: $refusal '/dev/stdout' is also an input file
CASES
  ztc1 -o /dev/stdout good.zt >>header.zt
  expect "a run that does not read it: status" $? 0
  cmp -s header.zt expected.zta || fail "a run that does not read it: header.zt differs from its output"
  ;;

broken_pipe)
  # A reader that went away (SIGPIPE) ends ztc1, ztc and ztcov like SIGTERM:
  # the earlier output whole, no temporary file beside it or in /tmp.
  for i in $(seq 1 200); do printf '<ZtFOO>\n</ZtIF>\n'; done >warn.zt
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\twarn.zt\t1\t\n' >warn.log
  wrap_compiler "\"$ztc1\" \"\$@\""
  for out in out.zta out.ztc out.lst; do echo old >$out; done
  mkfifo "$bin/reader"
  for command in "$ztc1 -o out.zta warn.zt" "ztc -B plugins -o out.ztc warn.zt" "ztcov -o out.lst warn.log"; do
    # The reader has gone before the command starts: a FIFO whose only
    # reader is closed, whatever the machine's load.
    exec 4<>"$bin/reader" 5>"$bin/reader" 4<&-
    $command >&5 2>&5
    exec 5>&-
    for out in out.zta out.ztc out.lst; do expect "$command: $out" "$(cat $out)" old; done
    expect "$command: files" "$(listing)" "bad.zt expected.zta good.zt out.lst out.zta out.ztc plugins warn.log warn.zt "
  done
  [ -s temporaries ] || fail "ztc1 was never started"
  check_temporaries_gone
  check_run_directories_gone
  ;;

child_killed)
  # ztc1 killed by a signal (the OOM killer, a crash): ztc says which
  # program died of which signal, ends with status 1, and leaves nothing of
  # the run in /tmp, not even what ztc1 made beside its output.
  ulimit -c 0
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tgood.zt\t1\t\n' >good.log
  echo old >out.lst
  while IFS='|' read -r signal description; do
    : >temporaries
    wrap_compiler "echo partial >\"\$output.0\"; kill -$signal \$\$"
    for command in "ztc -B plugins -o out.ztc good.zt" "ztcov -o out.lst good.log"; do
      $command </dev/null >/dev/null 2>stderr
      expect "$signal: $command: status" $? 1
      expect "$signal: $command: message" "$(cat stderr)" \
        "${command%% *}: ztc1 was killed by signal $(kill -l $signal) ($description)"
    done
    check_run_directories_gone "$signal"
    expect "$signal: files" "$(listing)" "bad.zt expected.zta good.log good.zt out.lst plugins stderr "
    expect "$signal: report" "$(cat out.lst)" old
  done <<'CASES'
KILL|Killed
SEGV|Segmentation fault
BUS|Bus error
ABRT|Aborted
CASES
  ;;

children_killed_beside_output)
  # A child of ztc killed outright (SIGKILL cannot be caught) while it writes
  # beside the user's output leaves nothing there: ztc removes what the
  # child made, the earlier output stays whole, and the next run takes the
  # same names. ztc1 under -c waits on a pipe no one writes to, its file
  # made; ztasm is caught while it writes a large program (a bounded number
  # of tries: it may finish first).
  mkfifo wait.zt
  echo old >out.zta
  ztc -B plugins -c -o out.zta wait.zt 2>stderr &
  pid=$!
  for i in $(seq 1 100); do [ -e out.zta.0 ] && break; sleep 0.1; done
  [ -e out.zta.0 ] || fail "ztc1 made no file beside out.zta"
  kill -KILL "$(pgrep -P "$pid")"
  wait "$pid"
  expect "ztc1: status" $? 1
  expect "ztc1: message" "$(cat stderr)" "ztc: ztc1 was killed by signal 9 (Killed)"
  expect "ztc1: output" "$(cat out.zta)" old
  expect "ztc1: files" "$(listing)" "bad.zt expected.zta good.zt out.zta plugins stderr wait.zt "
  awk 'BEGIN { for (i = 1; i <= 40000; i++) printf "<ZtASSIGN NAME=\"g.x%d\" VALUE=\"%d text\">Hello %d\n", i, i, i }' >big.zt
  rm -f "$bin/ztasm"
  printf '#!/usr/bin/env bash\necho $$ >"%s/ztasm.pid"\nexec "%s" "$@"\n' "$work" "$ztasm" >"$bin/ztasm"
  chmod +x "$bin/ztasm"
  echo old >out.ztc
  for round in $(seq 1 10); do
    rm -f ztasm.pid
    ztc -B plugins -o out.ztc big.zt 2>stderr &
    pid=$!
    while [ ! -s ztasm.pid ] && kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    child=$(cat ztasm.pid 2>/dev/null)
    while [ -n "$child" ] && [ ! -e out.ztc.0 ] && kill -0 "$child" 2>/dev/null; do :; done
    [ -e out.ztc.0 ] && kill -KILL "$child" 2>/dev/null
    wait "$pid"
    status=$?
    [ $status = 1 ] && break
    echo old >out.ztc
  done
  expect "ztasm: status" $status 1
  expect "ztasm: message" "$(cat stderr)" "ztc: ztasm was killed by signal 9 (Killed)"
  expect "ztasm: output" "$(cat out.ztc)" old
  expect "ztasm: files" "$(listing)" "bad.zt big.zt expected.zta good.zt out.zta out.ztc plugins stderr wait.zt ztasm.pid "
  ;;

input_shrinks)
  # A source cut short while ztc1 reads it (an editor saving in place) is a
  # read error with its text, never a crash: status 1, the earlier output
  # whole, nothing left beside it. ztc1 waits on a raw include from a FIFO,
  # the source mapped, while the source is cut.
  mkfifo pause.zt
  for via in ztc1 ztc; do
    { printf 'a <ZtINCLUDE FILE="pause.zt" INTERPRET="off">\n'; head -c 200000 /dev/zero | tr '\0' x; } >page.zt
    echo old >out
    case $via in
      ztc1) ztc1 -o out page.zt 2>stderr & ;;
      ztc) ztc -B plugins -o out page.zt 2>stderr & ;;
    esac
    pid=$!
    exec 3>pause.zt
    truncate -s 10 page.zt
    echo included >&3
    exec 3>&-
    wait $pid
    expect "$via: status" $? 1
    expect "$via: message" "$(cat stderr)" "ztc1: Unable to read 'page.zt': File shrank while it was read"
    expect "$via: output" "$(cat out)" old
    expect "$via: files" "$(listing)" "bad.zt expected.zta good.zt out page.zt pause.zt plugins stderr "
  done
  # The same for ztasm, stopped once it has the assembly text mapped: a
  # truncation then cuts what it has still to read.
  rm page.zt pause.zt
  awk 'BEGIN { for (i = 1; i <= 100000; i++) printf "<ZtASSIGN NAME=\"g.x%d\" VALUE=\"%d\">Hello %d\n", i, i, i }' >big.zt
  "$ztc1" -o whole.zta big.zt
  rm big.zt
  caught=
  for round in 1 2 3 4 5; do
    cp whole.zta page.zta
    echo old >out
    ztasm -o out page.zta 2>stderr &
    pid=$!
    until grep -q '/page\.zta$' /proc/$pid/maps 2>/dev/null || ! kill -0 $pid 2>/dev/null; do :; done
    kill -STOP $pid 2>/dev/null
    grep -q '/page\.zta$' /proc/$pid/maps 2>/dev/null && caught=1
    truncate -s 10 page.zta
    kill -CONT $pid 2>/dev/null
    wait $pid
    status=$?
    [ -n "$caught" ] && break
  done
  [ -n "$caught" ] || fail "ztasm was never stopped while it read"
  expect "ztasm: status" $status 1
  expect "ztasm: message" "$(cat stderr)" "ztasm: Unable to read 'page.zta': File shrank while it was read"
  expect "ztasm: output" "$(cat out)" old
  expect "ztasm: files" "$(listing)" "bad.zt expected.zta good.zt out page.zta plugins stderr whole.zta "
  ;;

reports_interrupted)
  # ztcov and ztprof write their reports beside the earlier one and rename
  # them into place: SIGINT during the run, or a failure, leaves the earlier
  # report whole and nothing beside it.
  set -m
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tgood.zt\t1\t\n' >good.log
  echo old >out.lst
  wrap_compiler "exec sleep 60"
  : >temporaries
  ztcov -o out.lst good.log &
  pid=$!
  for i in $(seq 1 100); do [ -s temporaries ] && break; sleep 0.1; done
  kill -INT $pid
  wait $pid
  expect "status" $? 130
  expect "report" "$(cat out.lst)" old
  expect "files" "$(listing)" "bad.zt expected.zta good.log good.zt out.lst plugins "
  check_run_directories_gone
  ;;

descriptor_limit)
  # The files a program holds open are not handed to the programs it runs:
  # under a low limit on descriptors, ztcov's ztc1 still lists the code
  # lines, and a listing that cannot be made fails the run.
  printf '<ZtASSIGN NAME="g.x" VALUE="1">\nHello\n' >code.zt
  printf 'Mar 14 2025 10:00:00.000000\t7\tTrace\tpage.ztc\tcode.zt\t2\t\n' >code.log
  ztcov -o expected.lst code.log || fail "no listing without a limit"
  # Only the standard three open, whatever the test runner left open.
  (
    for fd in $(ls /proc/$BASHPID/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
    ulimit -n 8
    ztcov -o limited.lst code.log
  ) 2>stderr
  expect "status under a limit" $? 0
  expect "messages under a limit" "$(cat stderr)" ""
  cmp -s limited.lst expected.lst || fail "the listing under a limit differs"
  # What ztc1 gets open beyond the standard three (the wrapper's own script
  # is not in this directory).
  wrap_compiler "ls -l /proc/\$\$/fd/ | grep -v ' [012] -> ' | grep -F \"$work\" >\"$work/descriptors\"; exec \"$ztc1\" \"\$@\""
  ztcov -o listed.lst code.log
  expect "descriptors handed to ztc1" "$(cat descriptors)" ""
  ;;

no_room_beside_output)
  # A file system without a free inode takes no file beside the output: the
  # run fails with the reason and the earlier output stays whole (it is not
  # rewritten in place). Only where mounts can be made.
  unshare -m true 2>/dev/null || skip "no mount namespace here"
  mkdir fs
  unshare -m bash -c "mount -t tmpfs -o size=1m,nr_inodes=4 tmpfs fs || exit 77
    cd fs && echo old >out.zta && for i in 1 2 3 4; do : >f\$i; done 2>/dev/null
    ztc1 -o out.zta ../good.zt 2>../stderr; echo \$? >../status; cat out.zta >../after"
  [ $? = 77 ] && skip "no tmpfs mount here"
  expect "status" "$(cat status)" 1
  expect "message" "$(cat stderr)" "ztc1: Unable to create 'out.zta': No space left on device"
  expect "output" "$(cat after)" old
  ;;

memory_runs_out_anywhere)
  # Memory that runs out anywhere, not only in the read buffers, ends each
  # program with its message and status 1, and nothing of the run is left.
  # A sanitizer build aborts on a failed allocation and keeps its own
  # address space: only an optimised build can show this.
  grep -qa __asan_init "$ztasm" && skip "a sanitizer build cannot run out of memory as a program does"
  awk 'BEGIN { for (i = 1; i <= 200000; i++) printf "<ZtASSIGN NAME=\"g.x%d\" VALUE=\"%d\">Hello %d\n", i, i, i }' >big.zt
  awk 'BEGIN { for (i = 1; i <= 100000; i++) {
    printf "Mar 14 2025 10:00:00.000000\t7\tFunction Call\tpage.ztc\tbig.zt\t%d\tf%d\n", i, i
    printf "Mar 14 2025 10:00:00.000100\t7\tFunction Return\tpage.ztc\tbig.zt\t%d\tf%d\n", i, i } }' >big.log
  wrap_compiler "\"$ztc1\" \"\$@\""
  echo old >out
  # the command | its message
  while IFS='|' read -r command message; do
    (ulimit -v 40000; $command) >/dev/null 2>stderr
    expect "$command: status" $? 1
    expect "$command: message" "$(cat stderr)" "$message"
    expect "$command: output" "$(cat out)" old
    expect "$command: files" "$(listing)" "bad.zt big.log big.zt expected.zta good.zt out plugins stderr "
  done <<CASES
$ztc1 -o out big.zt|ztc1: Cannot allocate memory
ztc -B plugins -o out big.zt|ztc1: Cannot allocate memory
ztprof -o out big.log|ztprof: Cannot allocate memory
CASES
  # A ztc1 that runs out of memory under ztcov fails the report, not only
  # its listing.
  for i in $(seq 1 50); do printf 'Mar 14 2025 10:00:00.000100\t7\tTrace\tpage.ztc\tbig.zt\t%d\t\n' "$i"; done >trace.log
  (ulimit -v 40000; ztcov -o out trace.log) >/dev/null 2>stderr
  expect "ztcov: status" $? 1
  expect "ztcov: message" "$(cat stderr)" "ztc1: Cannot allocate memory
ztcov: Unable to determine code lines of 'big.zt': ztc1: Cannot allocate memory"
  expect "ztcov: output" "$(cat out)" old
  rm trace.log
  expect "ztcov: files" "$(listing)" "bad.zt big.log big.zt expected.zta good.zt out plugins stderr "
  check_run_directories_gone
  ;;

*)
  fail "unknown scenario"
  ;;
esac
exit $failed
