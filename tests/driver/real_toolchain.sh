#!/usr/bin/env bash
# real_toolchain.sh ZTC ZTC1 ZTASM DIR [EXAMPLES [PLUGINS]]: with the real ztc1 and
# ztasm on PATH, ztc compiles DIR/page.zt to the same compiled file as ztc1 and
# ztasm run by hand, a missing source fails with status 1, every script of
# EXAMPLES compiles without a word (run from the folder above it, as its
# includes expect, with the delivered plug-ins of the directory PLUGINS), and
# no temporary assembly file is left behind.
set -u
ztc=$1 ztc1=$2 ztasm=$3 dir=$4 examples=${5:-} delivered=${6:-plugins}
export LC_ALL=C
work=$(mktemp -d)
bin=$(mktemp -d)
trap 'rm -rf "$work" "$bin"' EXIT
ln -s "$ztasm" "$bin/ztasm"
# ztc1 through a wrapper that notes the temporary file it was given and its inode.
cat >"$bin/ztc1" <<WRAPPER
#!/usr/bin/env bash
echo "\$2 \$(stat -c %i "\$2")" >>"$work/temporaries"
exec "$ztc1" "\$@"
WRAPPER
chmod +x "$bin/ztc1"
cp "$dir/page.zt" "$work/"
cp -R "$dir/plugins" "$work/"
cd "$work"
export PATH="$bin:$PATH"
failed=0

if ! "$ztc" -B plugins page.zt; then
  echo "ztc failed on page.zt"
  failed=1
fi
"$ztc1" -o by_hand.zta page.zt && "$ztasm" -o by_hand.ztc by_hand.zta
if ! cmp -s page.ztc by_hand.ztc; then
  echo "ztc's page.ztc differs from ztc1 and ztasm run by hand"
  failed=1
fi

"$ztc" -B plugins missing.zt 2>stderr
status=$?
if [ "$status" != 1 ]; then
  echo "a missing source gave status $status"
  failed=1
fi
if [ ! -s stderr ]; then
  echo "a missing source was not reported"
  failed=1
fi

runs=2
if [ -n "$examples" ]; then
  cp -R "$examples" "$work/examples"
  for example in examples/*.zt; do
    runs=$((runs + 1))
    output=${example%.zt}.ztc
    if ! "$ztc" -B "$delivered" "$example" >stdout 2>stderr || [ -s stdout ] || [ -s stderr ] || [ ! -s "$output" ]; then
      echo "ztc failed on $example:"
      cat stdout stderr
      failed=1
    fi
  done
fi

# ztc hands -p and -P to ztc1 as "-p " and then the value: ztc1 reads them.
echo '<ZtEVAL EXPR="{x}">' >unscoped.zt
runs=$((runs + 2))
"$ztc" -B plugins -p scope unscoped.zt 2>stderr
status=$?
if [ "$status" != 0 ] || [ "$(<stderr)" != 'unscoped.zt:1: CW_10: Unscoped variable "x"' ]; then
  echo "-p scope through ztc gave status $status:"
  cat stderr
  failed=1
fi
"$ztc" -B plugins -P scope unscoped.zt 2>stderr
status=$?
if [ "$status" != 1 ] || ! grep -q '^unscoped.zt:1: CE_189: ' stderr; then
  echo "-P scope through ztc gave status $status:"
  cat stderr
  failed=1
fi

while read -r temporary inode; do
  if [ -e "$temporary" ] && [ "$(stat -c %i "$temporary")" = "$inode" ]; then
    echo "$temporary was left behind"
    failed=1
  fi
done <temporaries
[ "$(wc -l <temporaries)" = "$runs" ] || { echo "ztc1 did not run $runs times"; failed=1; }
exit $failed
