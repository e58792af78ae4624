#!/usr/bin/env bash
# The chat page with 100 and with 10,000 messages (one in fifty a picture), each in a process of
# its own: first paint, frame time scrolling top to bottom, widgets, picture cache, RSS.
# Targets: frame time at 10,000 within 1.2 times that at 100; first paint at 10,000 within 1.5 times
# that at 100; the picture cache within its bound.
#   bench/chat_bench.sh [build dir] [runs]
# With several runs (default 5) the two sizes alternate; the last run of each is printed whole,
# and the ratios are of the medians of all runs.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
for run in $(seq "$RUNS"); do
    for count in 100 10000; do
        "$BUILD/bench/chat_bench" "$count" 2>/dev/null > "$OUT/$count.$run"
    done
done
for count in 100 10000; do
    echo "== $count messages (run $RUNS of $RUNS)"
    cat "$OUT/$count.$RUNS"
done
# The median over the runs of one size.
value() {
    awk -v key="$2" '$1 == key { print $2 }' "$OUT/$1".* | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
line() {
    local key=$1 label=$2 target=${3:-}
    local small large
    small=$(value 100 "$key")
    large=$(value 10000 "$key")
    echo "$label: $(ratio "$large" "$small") ($large against $small)${target:+ (target $target)}"
}
echo "== 10,000 against 100, medians of $RUNS runs"
line first_paint_with_messages_ms "first paint with messages" "<= 1.5"
line reply_to_paint_ms "reply arrived to its first paint (the page's own part)"
line call_ms "the call (request, transfer, reply into records)"
line all_messages_in_ms "every message in the list"
line first_paint_ms "first paint" "<= 1.5"
line frame_mean_ms "frame mean" "<= 1.2"
line frame_p95_ms "frame p95"
