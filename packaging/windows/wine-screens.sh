#!/usr/bin/env bash
# The README's Windows pictures: the Windows build's screenshot tour under wine, with the demo data
# of the Linux pictures (tools/screenshots.sh, served by the Linux build's backend), each picture
# the window alone. Login, Accounts and Chat at 100 %, and Accounts at 150 %.
#   packaging/windows/wine-screens.sh [Linux build dir] [out dir]
# Needs the Linux build (./tarvik build) and the Windows one (packaging/windows/build.sh).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${TARVIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-windows}
LINUX_BUILD=$(cd "${1:-$ROOT/build}" && pwd)
OUT=$(mkdir -p "${2:-$ROOT/docs/screens}" && cd "${2:-$ROOT/docs/screens}" && pwd)
TOUR_EXE="$ROOT/build-windows/client/screenshot_tour.exe"
[ -f "$TOUR_EXE" ] || { echo "no $TOUR_EXE: run packaging/windows/build.sh first" >&2; exit 2; }
# shellcheck source=wine-env.sh
source "$HERE/wine-env.sh"

WORK=$(mktemp -d)
trap 'stop_own_wine; rm -rf "$WORK"' EXIT
wine_own_prefix "$WORK/prefix"
# The DLLs the tour loads, as for the test programs: Qt's, QCoro's and the mingw runtime.
TRIPLE=x86_64-w64-mingw32
PREFIX=$(sed -n 's/^TARVIK_WINDOWS_PREFIX:[A-Z]*=//p' "$ROOT/build-windows/client/CMakeCache.txt")
export WINEPATH
WINEPATH="$(wine_path "$PREFIX/bin");$(wine_path "$(dirname "$("$TRIPLE-g++-posix" -print-libgcc-file-name)")");$(wine_path "/usr/$TRIPLE/lib")"

shots() {
    local dpi=$1 screen=$2
    wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    mkdir -p "$WORK/$dpi"
    TOUR="$WINE $TOUR_EXE" THEMES=dark SCREEN=$screen SUFFIX=-windows \
        "$ROOT/tools/screenshots.sh" "$LINUX_BUILD" "$WORK/$dpi" >/dev/null
    stop_own_wine
}
shots 96 1400x900x24
shots 144 2000x1300x24
for screen in login accounts chat; do
    cp "$WORK/96/$screen-dark-windows.png" "$OUT/windows-$screen.png"
done
cp "$WORK/144/accounts-dark-windows.png" "$OUT/windows-accounts-150.png"
ls -l "$OUT"/windows-{login,accounts,chat,accounts-150}.png | awk '{ print "   " $9 }'
