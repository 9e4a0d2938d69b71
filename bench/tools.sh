#!/usr/bin/env bash
# tools.sh BINDIR [SIZE_MB...]: throughput and peak memory of ztc1, ztasm and
# ztprof on generated inputs of 1, 10 and 100 MB (or the sizes given): a
# script for ztc1, ztc1's assembly text of it for ztasm, and a run-time log
# for ztprof. Inputs are made once under $OXEL_BENCH_DATA (default
# $TMPDIR/oxel-bench). Throughput per MB that falls as the size grows shows a
# tool that is not linear; peak memory should stay proportional to the input.
# Then ztc1 on 8 k and 32 k names that all share the tables' bucket hash, or
# the low bits of the hash their side index once had under a fixed key, and
# on as many random names as long: the time per name should stay the same.
# Then ztasm on string pools of the shapes that make sharing hard, each at two
# sizes, among them texts crafted to share the slots the rebuild's table of
# placed texts once gave them, texts crafted against searches of the placed
# text and symbols crafted against a fixed hash (and on the performance kit's
# program at 10 and 100 MB when the kit is beside the repository, or at
# $OXEL_PERF_KIT): its time per item should stay about the same from the
# smaller size to the larger, its time no more than a fifth above a stored
# figure of the build before the memory budgets (commit 8e5214a, on the
# machine the figures were taken on), and its peak memory at most twice the
# input's size at the larger (at the smaller, the few MiB any run takes are
# a large share). Times are CPU seconds, the least of three runs.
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

# timed DIR COMMAND...: runs the command in DIR; leaves "seconds peak_kb
# user_seconds system_seconds" in $data/time
timed() {
  local dir=$1
  shift
  if ! (cd "$dir" && /usr/bin/time -f "%e %M %U %S" -o "$data/time" "$@" >/dev/null 2>"$data/errors"); then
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
  read -r s kb _ <"$data/time"
  row ztc1 "$size" "$src/page.zt" "$s" "$kb"

  timed "$src" "$bin/ztasm" -o "$src/page.ztc" page.zta
  read -r s kb _ <"$data/time"
  row ztasm "$size" "$src/page.zta" "$s" "$kb" "$(wc -l <"$src/page.zta")"

  timed "$data" "$bin/ztprof" -o "$data/log$size.prof" "$data/log$size.log"
  read -r s kb _ <"$data/time"
  row ztprof "$size" "$data/log$size.log" "$s" "$kb"
done

# names_case TOOL KIND COUNT FILE LABEL: times TOOL on COUNT generated names
# of KIND, written to FILE (made once), and prints the time per name.
names_case() {
  local tool=$1 kind=$2 count=$3 file=$4 label=$5 src=$data/names-$2-$3
  mkdir -p "$src"
  [ -s "$src/$file" ] || "$bin/oxel_generate_names" "$src/$file" "$count" "$kind"
  timed "$src" "$bin/$tool" -o "$src/names.out" "$file"
  read -r s kb _ <"$data/time"
  awk -v tool="$tool" -v kind="$label" -v n="$count" -v s="$s" -v kb="$kb" 'BEGIN {
    printf "%-7s %6d %-9s    %7.2f s   %7.2f us   peak %8.1f MiB\n", tool, n, kind, s, s / n * 1e6, kb / 1024 }'
}

echo
echo "tool       names                time     per name   peak memory"
for kind in colliding side random; do
  for count in 8192 32768; do names_case ztc1 "$kind" "$count" names.zt "$kind"; done
done
# Then ztasm on 16 k and 128 k functions whose names share the low bits of
# a hash anyone can compute, and on as many random names.
for kind in functions functions-random; do
  for count in 16384 131072; do
    names_case ztasm "$kind" "$count" names.zta "$([ "$kind" = functions ] && echo crafted || echo random)"
  done
done

# CPU seconds of the build before the memory budgets (commit 8e5214a) on
# each pool case, the least of three runs (one for "placed 524288", which
# took six minutes), taken on the machine where this bench was written: a
# figure to hold the time against, as far as the machines compare.
declare -A earlier=(
  ["localized 100000"]=0.350
  ["localized 1000000"]=7.120
  ["names 40000"]=0.220
  ["names 400000"]=2.590
  ["similar 40000"]=0.870
  ["similar 400000"]=6.490
  ["tail 20000"]=0.370
  ["tail 200000"]=1.540
  ["distinct 100000"]=0.360
  ["distinct 800000"]=5.450
  ["pages 20"]=0.110
  ["pages 160"]=0.920
  ["binary 8"]=0.380
  ["binary 64"]=3.470
  ["large 250000"]=0.740
  ["large 2000000"]=10.780
  ["copies 2500"]=0.080
  ["copies 20000"]=0.550
  ["budgets 18000"]=0.300
  ["budgets 144000"]=3.030
  ["placed 65536"]=4.190
  ["letters 200000"]=0.330
  ["letters 1600000"]=3.680
  ["cuts 40000"]=0.130
  ["cuts 320000"]=1.230
  ["phrases 20"]=0.110
  ["phrases 160"]=0.950
  ["template 250"]=0.100
  ["template 2000"]=0.710
  ["words 100000"]=0.300
  ["words 800000"]=4.620
  ["crafted 20000"]=0.390
  ["crafted 160000"]=3.490
  ["symbols 156250"]=0.240
  ["symbols 1250000"]=1.480
  ["placed 524288"]=358.150
  ["kit 1659007"]=0.560
  ["kit 16454710"]=9.140
)

# pool_case NAME ITEMS INPUT: times ztasm on the input (the least CPU time of
# three runs, as the small cases take a few hundredths of a second) and prints
# the time per item, against the case's smaller size when it ran just before,
# and against the earlier build's figure when there is one.
previous_case="" previous_per_item=""
pool_case() {
  local name=$1 items=$2 input=$3 s="" kb run t k user system
  for run in 1 2 3; do
    timed "$(dirname "$input")" "$bin/ztasm" -o "$input.ztc" "$input"
    read -r _ k user system <"$data/time"
    t=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.3f", u + s }')
    if [ -z "$s" ] || awk -v a="$t" -v b="$s" 'BEGIN { exit !(a < b) }'; then s=$t; fi
    kb=$k
  done
  local per_item
  per_item=$(awk -v s="$s" -v n="$items" 'BEGIN { if (s <= 0) s = 0.001; printf "%.4f", s / n * 1e6 }')
  awk -v name="$name" -v n="$items" -v s="$s" -v kb="$kb" -v bytes="$(stat -L -c %s "$input")" -v per="$per_item" \
    -v before="$([ "$previous_case" = "$name" ] && echo "$previous_per_item")" -v then="${earlier[$name $items]:-}" 'BEGIN {
    ratio = before != "" && before > 0 ? sprintf("   larger/smaller %.2fx", per / before) : ""
    against = then != "" ? sprintf("   %.2fx 8e5214a", (s > 0.001 ? s : 0.001) / (then > 0.001 ? then : 0.001)) : ""
    printf "%-10s %9d items   %7.3f s   %8.3f us/item   peak %7.1f MiB (%.1fx input)%s%s\n",
      name, n, s, per, kb / 1024, kb * 1024 / bytes, ratio, against }'
  previous_case=$name previous_per_item=$per_item
}

echo
echo "pool shape      items          time         per item        peak memory"
pool=$data/pool
mkdir -p "$pool"
for c in "localized 100000" "localized 1000000" "names 40000" "names 400000" "similar 40000" "similar 400000" \
  "tail 20000" "tail 200000" "distinct 100000" "distinct 800000" "pages 20" "pages 160" "binary 8" "binary 64" \
  "large 250000" "large 2000000" "copies 2500" "copies 20000" "budgets 18000" "budgets 144000" \
  "placed 65536" "placed 524288" "letters 200000" "letters 1600000" "cuts 40000" "cuts 320000" "phrases 20" \
  "phrases 160" "template 250" "template 2000" "words 100000" "words 800000" "crafted 20000" "crafted 160000" \
  "symbols 156250" "symbols 1250000"; do
  set -- $c
  [ -s "$pool/$1$2.zta" ] || "$bin/oxel_generate_pool" "$1" "$2" "$pool/$1$2.zta"
  pool_case "$1" "$2" "$pool/$1$2.zta"
done
kit=${OXEL_PERF_KIT:-$(cd "$(dirname "$0")/.." && pwd)/../shared/perf}
if [ -s "$kit/gen_source.py" ] && [ -s "$kit/sysfuncs.c" ] && command -v python3 >/dev/null && command -v gcc >/dev/null; then
  [ -s "$pool/sysfuncs.so" ] || gcc -O2 -shared -fPIC -o "$pool/sysfuncs.so" "$kit/sysfuncs.c"
  for size in 10 100; do
    [ -s "$pool/kit$size.zt" ] || python3 "$kit/gen_source.py" "$size" 1 "$pool/kit$size.zt" >/dev/null
    [ -s "$pool/kit$size.zta" ] || "$bin/ztc1" -b "$pool/sysfuncs.so" -o "$pool/kit$size.zta" "$pool/kit$size.zt"
    pool_case kit "$(wc -l <"$pool/kit$size.zta")" "$pool/kit$size.zta"
  done
else
  echo "kit         (no performance kit at $kit: skipped)"
fi
