#!/usr/bin/env bash
# Slow clients against the reference backend: N connections that each send one header byte every
# 2 s, for N = 32, 256 and 1,000, while a prober asks /api/health every 100 ms. Prints the probe's
# p50, p99 and maximum answer time, what the flood met, the recovery after it, and the backend's
# peak memory (VmHWM).
# Targets: p99 <= 50 ms and no probe unanswered up to the connection cap (512); beyond it, new
# connections are refused at once (503) and /api/health answers within 1 s of the flood's end.
#   bench/slow_client_bench.sh [build dir] [seconds per N]
set -euo pipefail
. "$(dirname "$0")/backend.sh"
BUILD=$(cd "${1:-build}" && pwd)
SECONDS_EACH=${2:-30}
BACKEND="$BUILD/dist/backend/backend.exe"
WORK=$(mktemp -d)
SERVER=
trap 'if [ -n "$SERVER" ]; then kill $SERVER 2>/dev/null || true; fi; rm -rf "$WORK"' EXIT

for n in 32 256 1000; do
    start_backend "$WORK/data-$n" "server-$n.out"
    [ -n "$PORT" ] || { echo "backend did not start" >&2; exit 1; }
    echo "== $n slow connections"
    "$BUILD/bench/bench_slow_clients" "$PORT" "$n" "$SECONDS_EACH"
    echo "  backend peak memory: $(awk '/^VmHWM/ { print $2, $3 }' /proc/$SERVER/status)"
    kill $SERVER
    wait $SERVER 2>/dev/null || true
    SERVER=
done
