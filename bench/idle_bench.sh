#!/usr/bin/env bash
# Idle cost: the client minimised on the Accounts page (100 accounts, the designed 8 s poll) in a
# real X session (Xvfb) for 10 minutes: wake-ups a minute and CPU. Only the poll should wake it.
# Target: CPU <= 0.2 % of one core.
#   bench/idle_bench.sh [build dir] [minutes]
set -euo pipefail
. "$(dirname "$0")/backend.sh"
BUILD=$(cd "${1:-build}" && pwd)
MINUTES=${2:-10}
BACKEND="$BUILD/dist/backend/backend.exe"
WORK=$(mktemp -d)
SERVER=
trap '[ -n "$SERVER" ] && kill $SERVER 2>/dev/null; rm -rf "$WORK"' EXIT

mkdir -p "$WORK/data" "$WORK/client"
echo "bench-password" | "$BACKEND" admin --data-dir "$WORK/data" clients add bench > /dev/null
"$BACKEND" admin --data-dir "$WORK/data" accounts seed --client bench --count 100 > /dev/null
PERSON=$("$BACKEND" admin --data-dir "$WORK/data" clients list | awk '$2 == "bench" { print $1 }')
start_backend "$WORK/data" "server.out"

echo "== minimised on the Accounts page, 100 accounts, $MINUTES minutes after a minute's warm-up"
cd "$WORK/client"
xvfb-run -a "$BUILD/bench/accounts_poll_probe" "http://127.0.0.1:$PORT/api" "$PERSON" $((MINUTES * 60)) 60 minimized
