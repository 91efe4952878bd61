#!/usr/bin/env bash
# Runs a command with a display: the current one when it answers, otherwise a
# virtual one (Xvfb, 1920x1080x24) that lives as long as the command.
set -uo pipefail

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

for n in $(seq 90 140); do
  [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 50); do
    xdpyinfo -display ":$n" >/dev/null 2>&1 && break
    kill -0 $xvfb_pid 2>/dev/null || break
    sleep 0.1
  done
  if xdpyinfo -display ":$n" >/dev/null 2>&1; then
    export DISPLAY=":$n"
    "$@"
    status=$?
    kill $xvfb_pid 2>/dev/null
    wait $xvfb_pid 2>/dev/null
    exit $status
  fi
  kill $xvfb_pid 2>/dev/null
done
echo "with-display: could not start a virtual display" >&2
exit 1
