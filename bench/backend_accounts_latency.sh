#!/usr/bin/env bash
# Latency of GET /api/client/accounts for one client with many accounts, under concurrent
# connections: p50 and p99 as wrk measures them.
#   backend_accounts_latency.sh BACKEND_EXE [ACCOUNTS=10000] [CONNECTIONS=32] [DURATION=10s]
set -euo pipefail

exe=${1:?usage: $0 BACKEND_EXE [ACCOUNTS] [CONNECTIONS] [DURATION]}
accounts=${2:-10000}
connections=${3:-32}
duration=${4:-10s}
command -v wrk >/dev/null || { echo "wrk is not installed (Debian package wrk)" >&2; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

data="$work/data"
echo "bench-password" | "$exe" admin --data-dir "$data" clients add bench >/dev/null
"$exe" admin --data-dir "$data" accounts seed --client bench --count "$accounts" >/dev/null
id=$("$exe" admin --data-dir "$data" clients list | awk '$2 == "bench" { print $1 }')

"$exe" --port 0 --data-dir "$data" >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/out" 2>/dev/null && break
    sleep 0.05
done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/out")
[ -n "$port" ] || { echo "backend did not start" >&2; cat "$work/err" >&2; exit 1; }

url="http://127.0.0.1:$port/api/client/accounts?personId=$id"
# The first request builds the list; later ones are served from the per-client cache until the
# data changes.
read -r bytes cold < <(curl -s -o /dev/null -w '%{size_download} %{time_total}\n' "$url")
echo "GET /api/client/accounts: $accounts accounts, $bytes bytes per reply, first (uncached) reply ${cold}s"
echo "wrk: $connections connections, $duration"
wrk -t2 -c"$connections" -d"$duration" --latency "$url" | tee "$work/wrk"
echo
awk '/^ +50%/ { p50 = $2 } /^ +99%/ { p99 = $2 } /^Requests\/sec/ { rps = $2 }
     END { printf "p50 %s  p99 %s  throughput %s req/s\n", p50, p99, rps }' "$work/wrk"
