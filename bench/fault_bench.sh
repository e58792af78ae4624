#!/usr/bin/env bash
# The misbehaving-server run of ctest's e2e_fault_test in its long form: a reply held for 30 s,
# repeated. Reports the longest stall of the UI thread in each round. Target: none over 50 ms.
#   bench/fault_bench.sh [build dir] [rounds]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
ROUNDS=${2:-3}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
status=0
FAULT_TEST_HOLD_SECONDS=30 "$BUILD/tests/e2e/e2e_fault_test" --gtest_repeat="$ROUNDS" > "$WORK/out" 2>&1 || status=$?
grep -E "longest stall|^\[ +(OK|FAILED) " "$WORK/out" || true
awk '/longest stall/ { if ($(NF-1) > worst) worst = $(NF-1) } END { print "worst stall over all rounds: " worst " ms (target <= 50)" }' "$WORK/out"
exit "$status"
