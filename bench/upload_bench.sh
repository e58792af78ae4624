#!/usr/bin/env bash
# Uploads a 20 MiB and a 1 GiB file as the chat form to a loopback sink through ApiClient, and
# prints time, MB/s, the client's RSS growth and the longest event-loop stall; curl -F's figures
# follow for information.
# Targets: RSS growth under 16 MB for 1 GiB; no event-loop stall over 20 ms.
#   bench/upload_bench.sh [build dir] [rounds]
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-3}
DIR=${TARVIK_BENCH_DIR:-/tmp}

"$BUILD/bench/upload_sink" > "$DIR/tarvik-upload-sink.port" &
SINK=$!
trap 'kill $SINK' EXIT
for _ in $(seq 50); do [ -s "$DIR/tarvik-upload-sink.port" ] && break; sleep 0.1; done
PORT=$(cat "$DIR/tarvik-upload-sink.port")
BASE="http://127.0.0.1:$PORT/api"

for size in 20 1024; do
    FILE="$DIR/tarvik-upload-${size}MiB.bin"
    if [ ! -f "$FILE" ] || [ "$(stat -c %s "$FILE")" -ne $((size << 20)) ]; then
        echo "Writing $FILE ($size MiB of random bytes)"
        head -c $((size << 20)) /dev/urandom > "$FILE"
    fi
    cat "$FILE" > /dev/null # into the page cache, for both alike
    echo "== $size MiB"
    for round in $(seq "$ROUNDS"); do
        echo "round $round"
        "$BUILD/bench/bench_upload_client" "$BASE" "$FILE"
        curl -s -o /dev/null -w '%{speed_upload} %{time_total}\n' \
            -F personId=1 -F sender=client -F kind=voice -F text= \
            -F "media=@$FILE;type=application/octet-stream" "$BASE/chat/messages" |
            awk '{ printf "curl    %8.1f MB/s  %6.2f s\n", $1 / 1e6, $2 }'
    done
done
