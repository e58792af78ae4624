#!/usr/bin/env bash
# Uploads a 1 GiB file as the chat form to a loopback sink, through ApiClient and through
# `curl -F`, side by side, and prints MB/s and the client's RSS growth.
#   bench/upload_bench.sh [build dir] [rounds]
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-3}
FILE=${TARVIK_BENCH_FILE:-/tmp/tarvik-upload-1GiB.bin}

if [ ! -f "$FILE" ] || [ "$(stat -c %s "$FILE")" -ne 1073741824 ]; then
    echo "Writing $FILE (1 GiB of random bytes)"
    head -c 1073741824 /dev/urandom > "$FILE"
fi
cat "$FILE" > /dev/null # into the page cache, for both alike

"$BUILD/bench/upload_sink" > /tmp/tarvik-upload-sink.port &
SINK=$!
trap 'kill $SINK' EXIT
for _ in $(seq 50); do [ -s /tmp/tarvik-upload-sink.port ] && break; sleep 0.1; done
PORT=$(cat /tmp/tarvik-upload-sink.port)
BASE="http://127.0.0.1:$PORT/api"

for round in $(seq "$ROUNDS"); do
    echo "round $round"
    "$BUILD/bench/bench_upload_client" "$BASE" "$FILE"
    curl -s -o /dev/null -w 'curl    %{speed_upload} %{time_total}\n' \
        -F personId=1 -F sender=client -F kind=voice -F text= \
        -F "media=@$FILE;type=application/octet-stream" "$BASE/chat/messages" |
        awk '{ printf "curl    %8.1f MB/s  %6.2f s\n", $2 / 1e6, $3 }'
done
