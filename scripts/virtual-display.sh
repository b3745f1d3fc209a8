#!/usr/bin/env bash
# Runs a command on an X display: the caller's when DISPLAY is set, else a virtual X server of
# its own (Xvfb, 1600x1200, 24 bits, no TCP) that starts before the command and ends with it.
# That server never resets: by default Xvfb resets whenever its last client leaves and drops
# the connections made meanwhile, so a window test starting just as the others ended found no
# display. The server picks a free display number itself (-displayfd) and writes it once it
# takes connections; clients get a cookie that fits any number.
# Usage: virtual-display.sh <command> [arguments...]; exits with the command's status.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: virtual-display.sh <command> [arguments...]" >&2
  exit 2
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

folder=$(mktemp -d -t korvantel-display.XXXXXX) || exit 1
server=
stop_server() {
  if [ -n "$server" ]; then
    if ! kill "$server" 2>/dev/null; then
      echo "== the virtual X server ended before the command did; its output:" >&2
      cat "$folder/Xvfb.log" >&2
    fi
    wait "$server" 2>/dev/null
  fi
  rm -rf "$folder"
}
trap stop_server EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# One MIT-MAGIC-COOKIE-1 for any host and display number (family "wild", no address, no number).
export XAUTHORITY=$folder/Xauthority
touch "$XAUTHORITY"
cookie_name=$(printf %s MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
if ! echo "ffff 0000  0000  0012 $cookie_name 0010 $(mcookie)" | xauth -q -f "$XAUTHORITY" nmerge -; then
  echo "== no virtual X server: xauth could not write its cookie" >&2
  exit 1
fi

# A key's press and release are sent one after the other, but a busy machine can hold the sender
# back between them past the server's autorepeat delay (660 ms), and the server would repeat the
# key. Nothing here holds a key on purpose.
exec {ready}< <(exec Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset -ardelay 60000 -auth "$XAUTHORITY" \
  3>&1 >"$folder/Xvfb.log" 2>&1)
server=$!
# The limit is only for a server that hangs; a busy machine answers within seconds.
if ! read -r -t 120 number <&"$ready" || [ -z "$number" ]; then
  echo "== the virtual X server did not start; its output:" >&2
  cat "$folder/Xvfb.log" >&2
  exit 1
fi
exec {ready}<&-

DISPLAY=:$number "$@"
