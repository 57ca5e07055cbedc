#!/usr/bin/env bash
# Runs a command on an X server of its own. Tests that read the screen's pixels cannot share the
# suite's server: another test's window may be mapped over theirs. Xvfb picks a free display
# number itself (-displayfd), so parallel tests never race for one.
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$fifo"' EXIT
read -r number <"$fifo"
export DISPLAY=":$number"
"$@"
