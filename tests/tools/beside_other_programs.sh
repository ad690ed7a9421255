#!/usr/bin/env bash
# tools/example runs while another program of the same prefix waits in cscript: both must
# finish, and the script must not end the other program's wineserver on its way out.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/tools/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
win() { winepath -w "$1" 2>/dev/null; }

"$repo/tools/wine" cscript //nologo "$(win "$repo/tests/tools/wait_for_flag.vbs")" \
  "$(win "$work")\\ready" "$(win "$work")\\flag" >"$work/waiter.log" &
waiter=$!
for _ in $(seq 600); do
  [ -f "$work/ready" ] && break
  kill -0 "$waiter" 2>/dev/null || { echo "the waiting script ended before it was ready"; exit 1; }
  sleep 0.1
done
[ -f "$work/ready" ] || { echo "the waiting script did not start"; exit 1; }

status=0
"$repo/tools/example" --size 200x150 --out "$(win "$work")\\plan.png" || status=$?
[ "$status" -eq 0 ] || { echo "tools/example failed beside a running program (exit $status)"; exit 1; }
[ -s "$work/plan.png" ] || { echo "tools/example wrote no picture"; exit 1; }
kill -0 "$waiter" 2>/dev/null || { status=0; wait "$waiter" || status=$?; echo "the waiting script was ended by tools/example (exit $status)"; exit 1; }

touch "$work/flag"
status=0
wait "$waiter" || status=$?
# Wine's script host quits with 0 after a script error too: the script's last line tells.
[ "$status" -eq 0 ] && grep -q '^waited' "$work/waiter.log" ||
  { echo "the waiting script failed (exit $status): $(cat "$work/waiter.log")"; exit 1; }
echo "both finished"
