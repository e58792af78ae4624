#!/usr/bin/env bash
# The test suites of the Windows build (packaging/windows/build.sh builds them), run under wine.
#
#   packaging/windows/wine-tests.sh [ctest arguments...]
#
# Suites that cannot run under wine here are skipped, each with its reason.
set -uo pipefail
# Headless: the offscreen platform (set per test) needs no display, but wine's own window
# machinery wants one.
if [ -z "${DISPLAY:-}" ]; then
    TARVIK_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${TARVIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-windows}
BUILD="$ROOT/build-windows/client"
TRIPLE=x86_64-w64-mingw32
# shellcheck source=wine-env.sh
source "$HERE/wine-env.sh"

[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "No Windows build in $BUILD: run packaging/windows/build.sh first." >&2; exit 2; }
PREFIX=$(sed -n 's/^TARVIK_WINDOWS_PREFIX:[A-Z]*=//p' "$BUILD/CMakeCache.txt")

# Suites that wine on this machine cannot run, and why.
SKIPS=(
    "desktop_voice_recording_test|records from a microphone: this machine has no sound device that wine can use"
    "install_layout_test|installs with the Linux layout (a desktop entry); the Windows layout is checked by wine-check.sh"
)

OWN=$(mktemp -d)
trap 'stop_own_wine; rm -rf "$OWN"' EXIT
wine_own_prefix "$OWN/prefix"
# The DLLs the test programs load: Qt's, QCoro's and the mingw runtime.
WINEPATH="$(wine_path "$PREFIX/bin");$(wine_path "$(dirname "$("$TRIPLE-g++-posix" -print-libgcc-file-name)")");$(wine_path "/usr/$TRIPLE/lib")"
export WINEPATH

exclude=
for skip in "${SKIPS[@]}"; do
    name=${skip%%|*}
    echo "skipped: $name: ${skip#*|}"
    exclude="${exclude:+$exclude|}^$name\$"
done
echo

# On a screen of our own, a work area smaller than the screen, as a taskbar along the bottom leaves
# it: a maximised window must keep to it. With no window manager there, the root window says so.
if [ "${TARVIK_OWN_DISPLAY:-}" = 1 ]; then
    read -r screen_width screen_height < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $screen_width, $((screen_height - 40))"
fi

# One wine session for the whole run, rather than one started, with wine's services, per suite.
wineserver -p </dev/null >/dev/null 2>&1
"$WINE" wineboot </dev/null >/dev/null 2>&1
ctest --test-dir "$BUILD" --output-on-failure --output-junit "$BUILD/wine-tests.xml" --test-output-size-passed 4000000 \
    -E "$exclude" "$@"
status=$?

# The window's frame again at Windows' 150 % and 200 % (wine's LogPixels), as each monitor may have.
if [ -z "$*" ] || [[ " $* " != *" -R "* ]]; then
    for dpi in 144 192; do
        echo
        echo "== the window frame at $dpi dpi"
        wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
        stop_own_wine
        wineserver -p </dev/null >/dev/null 2>&1
        "$WINE" wineboot </dev/null >/dev/null 2>&1
        ctest --test-dir "$BUILD" --output-on-failure -R '^desktop_windows_frame_test$' || status=1
    done
fi

# Cases that a suite skips on Windows, with the reason each gives. The security cases skipped
# here are the Unix ones (permissions, links, other users), which Windows does not have.
if [ -f "$BUILD/wine-tests.xml" ]; then
    "$ROOT/tools/skipped-tests.sh" "$BUILD/wine-tests.xml"
fi
exit $status
