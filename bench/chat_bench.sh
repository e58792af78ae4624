#!/usr/bin/env bash
# The chat page with 100 and with 10,000 messages (one in fifty a picture), each in a process of
# its own: first paint, frame time scrolling top to bottom, widgets, picture cache, RSS.
# Targets: frame time at 10,000 within 1.2 times that at 100; first paint at 10,000 within 1.5 times
# that at 100; the picture cache within its bound.
#   bench/chat_bench.sh [build dir]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for count in 100 10000; do
    "$BUILD/bench/chat_bench" "$count" 2>/dev/null > "$OUT/$count"
    echo "== $count messages"
    cat "$OUT/$count"
done
value() { awk -v key="$2" '$1 == key { print $2 }' "$OUT/$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "== 10,000 against 100"
echo "first paint with messages: $(ratio "$(value 10000 first_paint_with_messages_ms)" "$(value 100 first_paint_with_messages_ms)") (target <= 1.5)"
echo "reply arrived to its first paint (the page's own part): $(ratio "$(value 10000 reply_to_paint_ms)" "$(value 100 reply_to_paint_ms)")"
echo "first paint: $(ratio "$(value 10000 first_paint_ms)" "$(value 100 first_paint_ms)") (target <= 1.5)"
echo "frame mean: $(ratio "$(value 10000 frame_mean_ms)" "$(value 100 frame_mean_ms)") (target <= 1.2)"
echo "frame p95: $(ratio "$(value 10000 frame_p95_ms)" "$(value 100 frame_p95_ms)")"
