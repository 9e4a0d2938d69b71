#!/usr/bin/env bash
# tools.sh BINDIR [SIZE_MB...]: throughput and peak memory of ztc1, ztasm and
# ztprof on generated inputs of 1, 10 and 100 MB (or the sizes given): a
# script for ztc1, ztc1's assembly text of it for ztasm, and a run-time log
# for ztprof. Inputs are made once under $OXEL_BENCH_DATA (default
# $TMPDIR/oxel-bench). Throughput per MB that falls as the size grows shows a
# tool that is not linear; peak memory should stay proportional to the input.
# Then ztc1 on 8 k and 32 k names that all share the tables' bucket hash, and
# on as many random names as long: the time per name should stay the same.
set -euo pipefail
bin=$(cd "${1:?usage: tools.sh BINDIR [SIZE_MB...]}" && pwd)
shift
sizes=${*:-1 10 100}
data=${OXEL_BENCH_DATA:-${TMPDIR:-/tmp}/oxel-bench}
mkdir -p "$data"

# row TOOL SIZE_MB INPUT SECONDS PEAK_KB [LINES]
row() {
  awk -v tool="$1" -v size="$2" -v bytes="$(stat -c %s "$3")" -v s="$4" -v kb="$5" -v lines="${6:-}" 'BEGIN {
    if (s <= 0) s = 0.001
    extra = lines != "" ? sprintf("   %6.2f M lines/s", lines / s / 1e6) : ""
    printf "%-7s %4d MB   %8.1f MB input   %7.2f s   %7.1f MB/s   peak %8.1f MiB (%.1fx input)%s\n",
      tool, size, bytes / 1e6, s, bytes / 1e6 / s, kb / 1024, kb * 1024 / bytes, extra }'
}

# timed DIR COMMAND...: runs the command in DIR; leaves "seconds peak_kb" in $data/time
timed() {
  local dir=$1
  shift
  if ! (cd "$dir" && /usr/bin/time -f "%e %M" -o "$data/time" "$@" >/dev/null 2>"$data/errors"); then
    echo "failed: $*" >&2
    head -c 2000 "$data/errors" >&2
    exit 1
  fi
}

echo "tool      size        input                time      throughput     peak memory"
for size in $sizes; do
  src=$data/src$size
  if [ ! -s "$src/page.zt" ]; then
    mkdir -p "$src"
    "$bin/oxel_generate_source" "$src" page.zt "$size"
  fi
  [ -s "$data/log$size.log" ] || "$bin/oxel_generate_log" "$data/log$size.log" "$size"

  timed "$src" "$bin/ztc1" -o "$src/page.zta" page.zt
  read -r s kb <"$data/time"
  row ztc1 "$size" "$src/page.zt" "$s" "$kb"

  timed "$src" "$bin/ztasm" -o "$src/page.ztc" page.zta
  read -r s kb <"$data/time"
  row ztasm "$size" "$src/page.zta" "$s" "$kb" "$(wc -l <"$src/page.zta")"

  timed "$data" "$bin/ztprof" -o "$data/log$size.prof" "$data/log$size.log"
  read -r s kb <"$data/time"
  row ztprof "$size" "$data/log$size.log" "$s" "$kb"
done

echo
echo "tool       names                time     per name   peak memory"
for kind in colliding random; do
  for count in 8192 32768; do
    src=$data/names-$kind-$count
    mkdir -p "$src"
    [ -s "$src/names.zt" ] || "$bin/oxel_generate_names" "$src/names.zt" "$count" "$kind"
    timed "$src" "$bin/ztc1" -o "$src/names.zta" names.zt
    read -r s kb <"$data/time"
    awk -v kind="$kind" -v n="$count" -v s="$s" -v kb="$kb" 'BEGIN {
      printf "ztc1    %6d %-9s    %7.2f s   %7.2f us   peak %8.1f MiB\n", n, kind, s, s / n * 1e6, kb / 1024 }'
  done
done
