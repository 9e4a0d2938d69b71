#!/usr/bin/env bash
# same-output.sh OLD_BINDIR NEW_BINDIR: runs two builds of ztc1, ztasm and
# ztprof on the same inputs and lists every output that differs, so a change
# meant to touch only speed or memory can show that the bytes stayed. Inputs:
# the examples (plain, -d and -L, then assembled), every .zt and .zta under
# tests/, a generated 10 MB script with its assembly text and a 100 MB
# run-time log (made once under $OXEL_BENCH_DATA, as tools.sh does), and the
# performance kit's 10 MB program and its assembly text when the kit is
# beside the repository or at $OXEL_PERF_KIT.
set -uo pipefail
old=$(cd "${1:?usage: same-output.sh OLD_BINDIR NEW_BINDIR}" && pwd)
new=$(cd "${2:?usage: same-output.sh OLD_BINDIR NEW_BINDIR}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
data=${OXEL_BENCH_DATA:-${TMPDIR:-/tmp}/oxel-bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$data" "$work/old" "$work/new"
checked=0 differ=0

# run NAME DIR TOOL ARGS...: runs TOOL of both builds in DIR, output to $work/{old,new}/NAME
run() {
  local name=$1 dir=$2 tool=$3
  shift 3
  for side in old new; do
    local bin=$old out=$work/$side/$name
    [ $side = new ] && bin=$new
    (cd "$dir" && "$bin/$tool" -o "$out" "$@" >"$out.stdout" 2>"$out.stderr"; echo $? >"$out.status")
    # Diagnostics name the output file: show both under one name.
    sed -i "s|$work/$side/|OUT/|g" "$out.stderr"
  done
  local part
  for part in "" .stdout .stderr .status; do
    checked=$((checked + 1))
    if ! cmp -s "$work/old/$name$part" "$work/new/$name$part" 2>/dev/null &&
      { [ -e "$work/old/$name$part" ] || [ -e "$work/new/$name$part" ]; }; then
      differ=$((differ + 1))
      echo "differs: $tool $* ($name$part)"
    fi
  done
}

for f in "$repo"/examples/*.zt; do
  b=$(basename "$f" .zt)
  run "$b.zta" "$repo" ztc1 "examples/$b.zt"
  run "$b.h" "$repo" ztc1 -d "examples/$b.zt"
  run "$b.lines" "$repo" ztc1 -L "examples/$b.zt"
  [ -s "$work/old/$b.zta" ] && run "$b.ztc" "$repo" ztasm "$work/old/$b.zta"
done
n=0
while IFS= read -r f; do
  n=$((n + 1))
  case $f in
  *.zt) run "t$n.zta" "$(dirname "$f")" ztc1 "$(basename "$f")" ;;
  *.zta) run "t$n.ztc" "$(dirname "$f")" ztasm "$(basename "$f")" ;;
  esac
done < <(find "$repo/tests" -name '*.zt' -o -name '*.zta' | sort)

src=$data/src10
if [ ! -s "$src/page.zt" ]; then mkdir -p "$src" && "$new/oxel_generate_source" "$src" page.zt 10; fi
[ -s "$data/log100.log" ] || "$new/oxel_generate_log" "$data/log100.log" 100
run big.zta "$src" ztc1 page.zt
run big.ztc "$src" ztasm "$work/old/big.zta"
run big.prof "$data" ztprof log100.log
run big-M.prof "$data" ztprof -M log100.log
kit=${OXEL_PERF_KIT:-$repo/../shared/perf}
if [ -s "$kit/gen_source.py" ] && [ -s "$kit/sysfuncs.c" ] && command -v python3 >/dev/null && command -v gcc >/dev/null; then
  [ -s "$data/sysfuncs.so" ] || gcc -O2 -shared -fPIC -o "$data/sysfuncs.so" "$kit/sysfuncs.c"
  [ -s "$data/kit10.zt" ] || python3 "$kit/gen_source.py" 10 1 "$data/kit10.zt" >/dev/null
  run kit.zta "$data" ztc1 -b "$data/sysfuncs.so" kit10.zt
  run kit.ztc "$data" ztasm "$work/old/kit.zta"
else
  echo "no performance kit at $kit: its program is not compared"
fi

echo "$checked outputs compared, $differ differ"
[ "$differ" -eq 0 ]
