#!/usr/bin/env bash
# The cases that a test run skipped, each with its reason, from ctest's JUnit file: a suite that
# ctest skipped as a whole, and the single cases that a GoogleTest suite skipped inside a run
# that passed.
#
#   tools/skipped-tests.sh <junit file> [suite...]
#
# The suites named after the file are security tests: when CI=true, a skip in one of them fails
# (exit 1), since a skipped security test proves nothing.
set -uo pipefail
junit=$1
shift
[ -f "$junit" ] || { echo "no test results in $junit" >&2; exit 2; }

listed=$(awk '
    /<testcase / {
        match($0, /name="[^"]*"/); suite = substr($0, RSTART + 6, RLENGTH - 7)
        if ($0 ~ /status="notrun"/) print suite "\t(the whole suite)\t" "skipped by ctest"
        next
    }
    /: Skipped$/ { getline reason; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
        name = $4
        print suite "\t" name "\t" reason
        reason = ""
    }' "$junit" | sed 's/&quot;/"/g; s/&apos;/'"'"'/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g')

echo
if [ -z "$listed" ]; then
    echo "Skipped cases: none"
    exit 0
fi
echo "Skipped cases:"
status=0
while IFS=$'\t' read -r suite name reason; do
    mark=
    for security in "$@"; do
        if [ "$suite" = "$security" ]; then
            mark=" [security]"
            [ "${CI:-}" = true ] && status=1
        fi
    done
    echo "  $suite: $name: ${reason:-no reason given}$mark"
done <<<"$listed"
if [ $status -ne 0 ]; then
    echo "A security test skipped in CI: it proves nothing skipped. Fail." >&2
fi
exit $status
