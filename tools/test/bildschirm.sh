#!/usr/bin/env bash
# Runs a command on a virtual screen of its own (Xvfb, 1920 × 1080). Xvfb picks a free
# display itself and names it once it takes connections; nothing is waited for by
# signals, and no lock or cookie file of ours is left behind. Xvfb's own messages go to
# $ZN_XVFB_PROTOKOLL when set.
#
# -noreset: by default Xvfb resets when its last client leaves and drops every connection
# that is still being set up at that moment. A test polls for windows with short-lived
# clients (xdotool, xwininfo), so a launcher starting meanwhile could lose its display.
#
#   tools/test/bildschirm.sh BEFEHL...
set -uo pipefail
protokoll=${ZN_XVFB_PROTOKOLL:-/dev/null}
nummer=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$nummer" >>"$protokoll" 2>&1 &
xvfb=$!
aufraeumen() {
  kill "$xvfb" 2>/dev/null
  rm -f "$nummer"
}
trap aufraeumen EXIT
trap 'exit 143' TERM INT HUP
# Up to 30 s for the display number; Xvfb writes it with a line end.
for _ in $(seq 300); do
  if [ "$(wc -l <"$nummer")" -ge 1 ]; then break; fi
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "bildschirm.sh: Xvfb endete beim Start" >&2
    exit 1
  fi
  sleep 0.1
done
anzeige=$(head -n1 "$nummer")
if [ -z "$anzeige" ]; then
  echo "bildschirm.sh: Xvfb nannte nach 30 s keine Anzeige" >&2
  exit 1
fi
DISPLAY=":$anzeige" "$@"
