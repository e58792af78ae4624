# Sourced by the scripts that run the Windows build under wine. Each run gets a wine prefix of its
# own, copied from a template made once in the cache (with fonts that look like Windows' and no
# dialogs of wine's own), and stops only what runs in that prefix: another run's wine session, a
# user's own backend.exe and the Linux backend of the same name are never touched.
# Needs CACHE (the Windows build cache) to be set.

WINE=${WINE:-wine}
WINE_TEMPLATE="${TARVIK_WINEPREFIX:-$CACHE/wineprefix}"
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

# The template, made once; nothing ever runs in it.
wine_template() {
    if [ ! -f "$WINE_TEMPLATE/.tarvik-ready" ]; then
        echo "== Making the wine prefix template $WINE_TEMPLATE"
        (
            export WINEPREFIX="$WINE_TEMPLATE"
            rm -rf "$WINEPREFIX"
            mkdir -p "$(dirname "$WINEPREFIX")"
            "$WINE" wineboot --init >/dev/null 2>&1
            wine_fonts
            # Crashes end the program instead of opening wine's debugger dialog.
            wine_reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
            wineserver -w
        )
        touch "$WINE_TEMPLATE/.tarvik-ready"
    fi
}

# A prefix of this run's own, a fresh copy of the template: nothing of an earlier run in it.
wine_own_prefix() {
    wine_template
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    cp -a "$WINE_TEMPLATE" "$WINEPREFIX"
}

# The processes of this run's prefix whose command line matches a pattern (pgrep -f).
own_pids() {
    local pid
    for pid in $(pgrep -f "$1"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
    done
}
own_running() { [ -n "$(own_pids "$1")" ]; }

# Ends everything that runs in this run's prefix, and nothing else.
stop_own_wine() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

# A Linux path as wine's Windows programs see it (Z: is the Linux root).
wine_path() { echo "Z:${1//\//\\}"; }
