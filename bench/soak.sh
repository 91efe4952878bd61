#!/usr/bin/env bash
# Soak run: the installation on a virtual display of its own for a long time,
# watching a looping recorded stream (viewers come and go, with absences).
# Every minute it prints the resident memory, the frame rate over that minute,
# the number of threads and of open files; at the end the memory growth after
# the warm-up minutes (target under 1 %) and the range of the frame rate.
#
#   bench/soak.sh [minutes (30)] [stream (data/streams/demo.avi)] [warm-up minutes (5)]
#
# The program runs as a copy of bin/ostravana beside a data folder that links
# to data/ with a settings folder of its own, so that a rebuild of bin/ or a
# settings change elsewhere does not touch the run. Its output, the per-turn
# times and a summary go to out/soak/.
# Exit status: 0 when the program lasted the run, ended cleanly on SIGTERM and
# the memory grew less than the target; 1 otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
minutes=${1:-30}
stream=${2:-data/streams/demo.avi}
warmup=${3:-5}
target=1  # % of memory growth after the warm-up
[[ "$minutes" =~ ^[1-9][0-9]*$ ]] || { echo "soak: minutes must be a positive whole number" >&2; exit 1; }
[[ -x bin/ostravana ]] || { echo "soak: build bin/ostravana first (./run.sh or cmake)" >&2; exit 1; }
[[ -f "$stream" ]] || { echo "soak: no stream $stream (tools/demo-data.sh makes it)" >&2; exit 1; }
[[ "$stream" = /* ]] || stream="$repo/$stream"
# Short runs: the warm-up is at most a third of the run, at least one minute.
((warmup <= minutes / 3)) || warmup=$((minutes / 3))
((warmup >= 1)) || warmup=1

out="$repo/out/soak"
rm -rf "$out"
mkdir -p "$out"
times="$out/frame-times.tsv"
log="$out/program.log"
summary="$out/summary.txt"

# The installation's copy: bin/ostravana beside data/ links and its own GUIs/.
root=$(mktemp -d "${TMPDIR:-/tmp}/ostravana-soak-XXXXXX")
mkdir -p "$root/bin" "$root/data"
cp bin/ostravana "$root/bin/ostravana"
for entry in data/*; do
  name=${entry#data/}
  [[ "$name" == GUIs ]] && continue
  ln -s "$repo/$entry" "$root/data/$name"
done
mkdir -p "$root/data/GUIs"
cp -r data/GUIs/. "$root/data/GUIs/" 2>/dev/null || true

app_pid=""
wrapper=""
cleanup() {
  [[ -n "$app_pid" ]] && kill -TERM "$app_pid" 2>/dev/null
  [[ -n "$wrapper" ]] && wait "$wrapper" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The wrapper writes the program's own process id before it becomes the program.
pidfile="$root/pid"
env -u DISPLAY OSTRAVANA_FRAME_TIMES="$times" KIT_CAMERA_SOURCE="$stream" KIT_CAMERA_LOOP=1 \
  tools/with-display.sh bash -c 'echo $$ >"$1"; exec "$2"' soak "$pidfile" "$root/bin/ostravana" >"$log" 2>&1 &
wrapper=$!
for _ in $(seq 1 100); do
  [[ -s "$pidfile" ]] && break
  sleep 0.1
done
app_pid=$(cat "$pidfile" 2>/dev/null || true)
[[ -n "$app_pid" ]] || { echo "soak: the program did not start; see $log" >&2; exit 1; }
start=$(date +%s)

# Complete lines of the per-turn file (header included) and the time of the last one.
turns() {
  local n last
  n=$(wc -l <"$times" 2>/dev/null || echo 0)
  if ((n > 1)); then last=$(head -n "$n" "$times" | tail -n 1 | cut -f1); else last=0; fi
  echo "$n $last"
}

say() { echo "$*" | tee -a "$summary"; }

say "soak: $minutes min on $(basename "$stream") (looping), program $app_pid, warm-up $warmup min"
say "$(printf '%6s %10s %8s %8s %6s' minute 'RSS (MB)' fps threads files)"
rss=() fps=()
prev_n=1 prev_t=0
died=0
for ((m = 1; m <= minutes; m++)); do
  # Sleeps to the minute mark, checking every second that the program lives.
  while (($(date +%s) < start + 60 * m)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then died=1; break; fi
    sleep 1
  done
  ((died)) && break
  kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status")
  files=$(find "/proc/$app_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  read -r n t < <(turns)
  rate=$(awk -v dn=$((n - prev_n)) -v dt="$t" -v pt="$prev_t" 'BEGIN { printf "%.1f", (dt > pt) ? dn / (dt - pt) : 0 }')
  prev_n=$n prev_t=$t
  rss+=("$kb") fps+=("$rate")
  say "$(printf '%6d %10.1f %8s %8s %6s' "$m" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$rate" "$threads" "$files")"
done

status=0
if ((died)); then
  wait "$wrapper" 2>/dev/null && code=0 || code=$?
  wrapper="" app_pid=""
  say "soak: the program ended by itself after $(($(date +%s) - start)) s (status $code); see $log"
  tail -n 20 "$log" >&2
  exit 1
fi

# Ends the program as a closed window would and expects a clean end.
kill -TERM "$app_pid"
wait "$wrapper" 2>/dev/null && code=0 || code=$?
wrapper="" app_pid=""
if ((code != 0)); then
  say "soak: the program ended with status $code on SIGTERM; see $log"
  status=1
fi

# Memory growth: the last sample against the one at the end of the warm-up.
base=${rss[warmup - 1]} last=${rss[${#rss[@]} - 1]}
peak=$(printf '%s\n' "${rss[@]:warmup-1}" | sort -n | tail -n 1)
growth=$(awk -v b="$base" -v l="$last" 'BEGIN { printf "%.2f", (l - b) * 100 / b }')
say "memory: $(awk -v k="$base" 'BEGIN { printf "%.1f", k / 1024 }') MB after minute $warmup," \
  "$(awk -v k="$last" 'BEGIN { printf "%.1f", k / 1024 }') MB at the end (peak after warm-up" \
  "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MB): growth $growth % (target under $target %)"
if ! awk -v g="$growth" -v t="$target" 'BEGIN { exit !(g < t) }'; then status=1; fi

# Frame rate: per minute after the first (start-up), and per whole second.
if ((${#fps[@]} > 1)); then
  say "fps per minute (after minute 1): $(printf '%s\n' "${fps[@]:1}" | sort -g | sed -n '1p;$p' | paste -sd' ' | sed 's/ / to /')"
else
  say "fps per minute: ${fps[0]}"
fi
# Whole seconds only: the last, cut-off second is left out.
say "fps per second (after minute 1): $(awk 'NR > 1 && $1 >= 60 { c[int($1)]++ } END { for (s in c) print s, c[s] }' "$times" |
  sort -n | sed '$d' | cut -d' ' -f2 | sort -n |
  awk '{ v[NR] = $1 } END { if (NR) printf "%d to %d, median %d", v[1], v[NR], v[int((NR + 1) / 2)]; else printf "-" }')"
say "turns written: $(($(wc -l <"$times") - 1)); program output: $(wc -c <"$log") bytes"
exit $status
