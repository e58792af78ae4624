#!/usr/bin/env bash
# The hang run of ctest's e2e_hang_test in its long form: the server stops answering for ten
# minutes while the Accounts page polls at its designed 8 s with its 6 s time-out: requests held
# until the server returns, requests answered 30 s late, connections refused. Reports the most replies the client held at once and how soon the page was back.
# Targets: at most 3 live replies whatever the hang's length; the page back within one interval.
#   bench/hang_bench.sh [build dir] [minutes] [gtest filter]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MINUTES=${2:-10}
FILTER=${3:-Accounts/*}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
status=0
HANG_TEST_SECONDS=$((MINUTES * 60)) HANG_TEST_LATE_SECONDS=30 HANG_TEST_POLL_MS=8000 HANG_TEST_TIMEOUT_MS=6000 HANG_TEST_CHAT_MS=5000 \
    "$BUILD/tests/e2e/e2e_hang_test" --gtest_filter="$FILTER" > "$WORK/out" 2>&1 || status=$?
grep -E "live replies|^\[ +(OK|FAILED) " "$WORK/out" || true
exit "$status"
