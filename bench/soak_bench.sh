#!/usr/bin/env bash
# The whole client against the reference backend for a long time, with the poll at 100 ms and the
# chat refresh at 60 ms while it cycles through its pages: about 12,000 polls in 20 minutes.
# Targets: RSS growth <= 2 MB after the warm-up; descriptors, objects and timers the same at the
# end as after the warm-up; no stall of the UI thread over 50 ms.
#   bench/soak_bench.sh [build dir] [minutes]
set -euo pipefail
. "$(dirname "$0")/backend.sh"
BUILD=$(cd "${1:-build}" && pwd)
MINUTES=${2:-20}
BACKEND="$BUILD/dist/backend/backend.exe"
WORK=$(mktemp -d)
SERVER=
trap '[ -n "$SERVER" ] && kill $SERVER 2>/dev/null; rm -rf "$WORK"' EXIT
admin() { "$BACKEND" admin --data-dir "$WORK/data" "$@" > /dev/null; }

mkdir -p "$WORK/data" "$WORK/client"
echo "soak-password" | admin clients add soak
for account in Atlas Borealis Cirrus Dynamo; do admin assign "$account" soak; done
admin chat send soak --text "Hello from the administrator"
PERSON=$("$BACKEND" admin --data-dir "$WORK/data" clients list | awk '$2 == "soak" { print $1 }')
start_backend "$WORK/data" "server.out"

echo "== soak: $MINUTES minutes after a minute's warm-up"
cd "$WORK/client"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/soak_probe" "http://127.0.0.1:$PORT/api" "$PERSON" "$MINUTES" 60
