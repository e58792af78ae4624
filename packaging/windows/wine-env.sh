# Sourced by the scripts that run the Windows build under wine: a wine prefix of our own, made once
# in the cache, with fonts that look like Windows' and no dialogs of wine's own.
# Needs CACHE (the Windows build cache) to be set.

WINE=${WINE:-wine}
export WINEPREFIX="${TARVIK_WINEPREFIX:-$CACHE/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer pop-ups, and no crash dialog: a test that crashes just ends.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_reg() { "$WINE" reg "$@" >/dev/null 2>&1; }

# Windows' UI fonts are not in wine: Qt's default dialog font would map to a serif. Debian ships no
# font with Segoe UI's metrics; Liberation Sans (Arial's metrics) stands in for all of them.
wine_fonts() {
    local font
    for font in "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Tahoma" "MS Sans Serif" "Microsoft Sans Serif"; do
        wine_reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d "Liberation Sans" /f
    done
}

wine_prefix() {
    if [ ! -f "$WINEPREFIX/.tarvik-ready" ]; then
        echo "== Making the wine prefix $WINEPREFIX"
        rm -rf "$WINEPREFIX"
        mkdir -p "$(dirname "$WINEPREFIX")"
        "$WINE" wineboot --init >/dev/null 2>&1
        wine_fonts
        # Crashes end the program instead of opening wine's debugger dialog.
        wine_reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
        wineserver -w
        touch "$WINEPREFIX/.tarvik-ready"
    fi
}

# A Linux path as wine's Windows programs see it (Z: is the Linux root).
wine_path() { echo "Z:${1//\//\\}"; }
