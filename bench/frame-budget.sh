#!/usr/bin/env bash
# Frame budget: runs the installation at 1920x1080 on a recorded stream with
# per-turn stage times switched on, then prints the median and the 99th
# percentile of each stage and of the whole turn (update + draw), for turns
# with a face and without. The start-up and the start screen are skipped.
#
#   bench/frame-budget.sh [seconds (60)] [stream (data/streams/demo.avi)] [skip seconds (20)]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
stream=${2:-data/streams/demo.avi}
skip=${3:-20}
[[ -x bin/ostravana ]] || { echo "frame-budget: build bin/ostravana first (./run.sh or cmake)" >&2; exit 1; }
[[ -f "$stream" ]] || { echo "frame-budget: no stream $stream (tools/demo-data.sh makes it)" >&2; exit 1; }

out=out
mkdir -p "$out"
times="$PWD/$out/frame-times.tsv"
rm -f "$times"
# A display of its own at 1920x1080, whatever display this shell has.
env -u DISPLAY OSTRAVANA_FRAME_TIMES="$times" KIT_CAMERA_SOURCE="$PWD/$stream" KIT_CAMERA_LOOP=1 \
  tools/with-display.sh tools/headless-run.sh bin/ostravana "$seconds" "$out/frame-budget" >/dev/null

# Columns: time face update draw prepare tracking crop recognition stages grid.
summary() {  # $1: face flag, $2: title
  echo "$2 ($(awk -v f="$1" -v s="$skip" 'NR > 1 && $1 >= s && $2 == f' "$times" | wc -l) turns)"
  printf '  %-12s %9s %9s\n' stage median p99
  local names=(time face update draw prepare tracking crop recognition stages grid)
  local col
  for col in 0 3 4 5 6 7 8 9 10; do
    awk -v f="$1" -v s="$skip" -v c="$col" \
      'NR > 1 && $1 >= s && $2 == f { print (c == 0 ? $3 + $4 : $c) }' "$times" | sort -g |
      awk -v name="$( ((col == 0)) && echo turn || echo "${names[col - 1]}")" '
        { v[NR] = $1 }
        END {
          if (NR == 0) { printf "  %-12s %9s %9s\n", name, "-", "-"; exit }
          m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.99 + 0.999999)]
          printf "  %-12s %8.3fms %8.3fms\n", name, m, p
        }'
  done
}
summary 1 "with a face"
summary 0 "without a face"
