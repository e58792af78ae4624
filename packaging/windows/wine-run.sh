#!/usr/bin/env bash
# Runs one Windows test program under wine, for ctest. Wine starts processes of its own on the way
# (its services, the desktop), and they inherit the program's output; ctest would wait for them
# after the program has ended. The output goes through a file instead.
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"${WINE:-wine}" "$@" >"$out" 2>&1
status=$?
cat "$out"
exit $status
