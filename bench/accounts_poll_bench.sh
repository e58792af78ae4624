#!/usr/bin/env bash
# The client logged in on the Accounts page against the reference backend, polling every 8 s:
# average CPU (% of one core) and RSS after one minute and at the end, for 100 and for 10,000
# assigned accounts.
# Targets: 100 accounts <= 0.2 %, 10,000 accounts <= 1 %; RSS growth from minute 1 to the end
# <= 2 MB.
#   bench/accounts_poll_bench.sh [build dir] [minutes]
set -euo pipefail
. "$(dirname "$0")/backend.sh"
BUILD=$(cd "${1:-build}" && pwd)
MINUTES=${2:-10}
BACKEND="$BUILD/dist/backend/backend.exe"
WORK=$(mktemp -d)
trap 'kill $SERVER 2>/dev/null || true; rm -rf "$WORK"' EXIT

for count in 100 10000; do
    DATA="$WORK/data-$count"
    mkdir -p "$DATA" "$WORK/client-$count"
    echo "bench-password" | "$BACKEND" admin --data-dir "$DATA" clients add bench >/dev/null
    "$BACKEND" admin --data-dir "$DATA" accounts seed --client bench --count "$count" >/dev/null
    PERSON=$("$BACKEND" admin --data-dir "$DATA" clients list | awk '$2 == "bench" { print $1 }')
    start_backend "$DATA" "server-$count.out"
    echo "== $count accounts, $MINUTES minutes after a minute's warm-up"
    (cd "$WORK/client-$count" &&
        QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/accounts_poll_probe" \
            "http://127.0.0.1:$PORT/api" "${PERSON:-1}" $((MINUTES * 60 - 60)) 60)
    kill $SERVER
    wait $SERVER 2>/dev/null || true
done
