# Sourced by the benchmarks that talk to the reference backend; needs BACKEND and WORK.
#   start_backend <data dir> <log name>: starts it on a free port; sets SERVER and PORT.
start_backend() {
    "$BACKEND" --port 0 --data-dir "$1" > "$WORK/$2" 2> /dev/null &
    SERVER=$!
    for _ in $(seq 100); do grep -q listening "$WORK/$2" && break; sleep 0.1; done
    PORT=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$WORK/$2" | head -1)
}
