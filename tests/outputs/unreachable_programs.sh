#!/usr/bin/env bash
# unreachable_programs.sh RUN ZTC1 ZTASM ZTC ZTCOV ZTPROF: the scenarios of
# RUN that run the programs as another user are skipped (77), not failed,
# where that user cannot start them. Stand-ins that refuse every user but
# root play the build that user cannot reach.
set -u
run=$1
shift
[ "$(id -u)" = 0 ] || { echo "skipped: needs root"; exit 77; }
command -v setpriv >/dev/null || { echo "skipped: needs setpriv"; exit 77; }
private=$(mktemp -d)
trap 'rm -rf "$private"' EXIT
programs=()
for program in "$@"; do
  stand_in=$private/$(basename "$program")
  printf '#!/bin/sh\n[ "$(id -u)" = 0 ] || { echo "%s: Permission denied" >&2; exit 126; }\nexec "%s" "$@"\n' \
    "$stand_in" "$program" >"$stand_in"
  chmod 755 "$stand_in"
  programs+=("$stand_in")
done
failed=0
for scenario in output_in_read_only_directory output_in_sticky_directory; do
  output=$(bash "$run" "$scenario" "$private" "${programs[@]}" 2>&1)
  status=$?
  if [ "$status" != 77 ]; then
    echo "$scenario: status $status, expected 77 (skipped): $output"
    failed=1
  fi
done
exit $failed
