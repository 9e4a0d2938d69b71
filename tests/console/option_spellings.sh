#!/usr/bin/env bash
# option_spellings.sh ZTC1 ZTASM ZTPROF ZTCOV PLUGINS: every option that takes a
# value reads the same value whether it is the next argument ("-o x"), the
# rest of the option's own argument ("-ox"), the argument after a rest of
# blanks ("-o " then "x"), or ends a group of flags ("-fo x", "-fox"). Each
# row runs its program once per spelling in a fresh copy of one fixture; every
# spelling must leave the same standard output, standard error, exit status
# and files as the first, whose exit status the row gives.
set -u
ztc1=$1 ztasm=$2 ztprof=$3 ztcov=$4 plugins=$5
export LC_ALL=C
fixture=$(mktemp -d)
scratch=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$fixture" "$scratch" "$bin"' EXIT
# ztcov finds ztc1 through PATH.
ln -s "$ztc1" "$bin/ztc1"
export PATH="$bin:$PATH"

cd "$fixture"
mkdir src
cat >page.zt <<'EOF'
<ZtIFDEF NAME="DEBUG">debug</ZtIFDEF>
<ZtIFF>
<ZtEVAL EXPR="{x}">
EOF
printf 'line one\nline two\n' >src/a.zt
cp "$plugins/alpha.so" .
"$ztc1" -o page.zta page.zt 2>/dev/null
tab=$'\t'
{
  echo "Mar 14 2025 10:00:00.000000${tab}100${tab}Function Call${tab}a.ztc${tab}a.zt${tab}1${tab}main"
  echo "Mar 14 2025 10:00:00.500000${tab}100${tab}Function Return${tab}a.ztc${tab}a.zt${tab}1${tab}main"
  echo "Mar 14 2025 10:00:01.000000${tab}200${tab}Function Call${tab}b.ztc${tab}b.zt${tab}1${tab}other"
  echo "Mar 14 2025 10:00:01.200000${tab}200${tab}Function Return${tab}b.ztc${tab}b.zt${tab}1${tab}other"
  echo "Mar 14 2025 10:00:02.000000${tab}100${tab}Trace${tab}a.ztc${tab}a.zt${tab}2${tab}"
} >run.log

failed=0
# outcome PROGRAM ARGS...: runs PROGRAM in a fresh copy of the fixture and
# prints its status, standard output and error, and every file it left.
outcome() {
  local dir
  dir=$(mktemp -d "$scratch/run.XXXXXX")
  cp -R "$fixture/." "$dir/"
  (cd "$dir" && "$@" >"$scratch/stdout" 2>"$scratch/stderr"; echo "status $?")
  echo "stdout:"
  cat "$scratch/stdout"
  echo "stderr:"
  cat "$scratch/stderr"
  (cd "$dir" && find . -type f | sort | xargs sha1sum)
}

# same STATUS PROGRAM SPELLING | SPELLING ...: each spelling (its arguments)
# against the first.
same() {
  local status=$1 program=$2
  shift 2
  local spellings=() current=() reference="" result argument
  for argument in "$@" "|"; do
    if [ "$argument" = "|" ]; then
      spellings+=("$(printf '%q ' "${current[@]}")")
      current=()
    else
      current+=("$argument")
    fi
  done
  local spelling
  for spelling in "${spellings[@]}"; do
    eval "local arguments=($spelling)"
    result=$(outcome "$program" "${arguments[@]}")
    if [ -z "$reference" ]; then
      reference=$result
      if [ "$(head -1 <<<"$result")" != "status $status" ]; then
        echo "$(basename "$program") ${spelling}: expected status $status"
        echo "$result"
        failed=1
      fi
    elif [ "$result" != "$reference" ]; then
      echo "$(basename "$program") ${spelling}differs from ${spellings[0]}"
      diff <(echo "$reference") <(echo "$result") | head -20
      failed=1
    fi
  done
}

same 0 "$ztc1" -o out.zta page.zt "|" -oout.zta page.zt "|" "-o " out.zta page.zt "|" -Ao out.zta page.zt "|" -Aoout.zta page.zt
same 0 "$ztc1" -D DEBUG page.zt "|" -DDEBUG page.zt "|" -fD DEBUG page.zt "|" -fDDEBUG page.zt
same 0 "$ztc1" -O 2 page.zt "|" -O2 page.zt "|" "-O " 2 page.zt
same 0 "$ztc1" -C 5.17 page.zt "|" -C5.17 page.zt "|" "-C " 5.17 page.zt
same 0 "$ztc1" -w all -W 8 page.zt "|" -wall -W8 page.zt "|" "-w " all "-W " 8 page.zt
same 1 "$ztc1" -X 8 page.zt "|" -X8 page.zt "|" "-X " 8 page.zt
same 0 "$ztc1" -p scope -P lock page.zt "|" -pscope -Plock page.zt "|" "-p " scope "-P " lock page.zt "|" "-p	" scope "-P  " lock page.zt
same 1 "$ztc1" -P scope page.zt "|" -Pscope page.zt "|" -LP scope page.zt "|" -LPscope page.zt
same 0 "$ztc1" -b ./alpha.so page.zt "|" -b./alpha.so page.zt "|" -fb ./alpha.so page.zt "|" -fb./alpha.so page.zt
same 1 "$ztc1" -o "|" -Ao "|" "-o "
same 1 "$ztc1" -p "|" -fp "|" "-p "
same 0 "$ztasm" -o out.ztc page.zta "|" -oout.ztc page.zta "|" "-o " out.ztc page.zta
same 0 "$ztprof" -G -o report.txt -p 100 -f a.ztc run.log "|" -G -oreport.txt -p100 -fa.ztc run.log "|" -Go report.txt -Gp 100 -Gf a.ztc run.log "|" -Goreport.txt -Gp100 -Gfa.ztc run.log
same 0 "$ztcov" -o listing.txt -p 100 -f a.zt -b src run.log "|" -olisting.txt -p100 -fa.zt -bsrc run.log "|" "-o " listing.txt "-b " src run.log
exit $failed
