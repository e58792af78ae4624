#!/usr/bin/env bash
# Runs one Windows test program under wine, for ctest. Wine starts processes of its own on the way
# (its services, the desktop), and they inherit the program's output; ctest would wait for them
# after the program has ended. The output goes through a file instead.
# Wine keeps QT_* variables of the Linux side from its programs (they are meant for the Linux Qt);
# WINEQT_* reaches a program as QT_*. The tests' own settings (QT_QPA_PLATFORM) go that way.
for name in $(compgen -e); do
    if [[ $name == QT_* ]]; then export "WINE$name=${!name}"; fi
done
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
"${WINE:-wine}" "$@" >"$out" 2>&1
status=$?
cat "$out"
exit $status
