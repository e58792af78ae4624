#!/usr/bin/env bash
# The Windows package run for real under wine and Xvfb, as a user would: the client starts its
# backend, a new user registers, switches, chats, changes the theme and logs out; a notification
# starts PowerShell with the designed command line; a second start hands over to the first; the
# executable carries its icon and version; the system's light/dark preference comes from the
# registry. The screen is read with OCR (tesseract) and driven with xdotool.
#
#   packaging/windows/wine-check.sh [package folder] [screenshot folder]
#
# The package folder defaults to the one build.sh staged; the installer beside it is checked too:
# installed into an empty prefix, started from its shortcut, upgraded and uninstalled while it
# runs. Everything runs in a wine prefix of this run's own, and only what runs there is stopped: a
# backend.exe of anyone else, Windows or Linux, is left alone (the script starts one of each and
# checks that they outlive it). Prints "N passed, M failed".
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${TARVIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-windows}
VERSION=$(sed -n 's/^project(TarvikClient VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
PACKAGE=$(cd "${1:-$ROOT/dist-windows/tarvik-client-$VERSION-win64}" && pwd) || exit 2
SHOTS=${2:-}
TRIPLE=x86_64-w64-mingw32
# shellcheck source=wine-env.sh
source "$HERE/wine-env.sh"

for tool in xdotool tesseract import xclip wrestool icotool curl Xvfb; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (packaging/windows/build.sh installs it)" >&2; exit 2; }
done
if curl -s -m 1 -o /dev/null "http://127.0.0.1:45873/api/health"; then
    echo "Something already answers on 127.0.0.1:45873; stop it first: the client would not start its own backend." >&2
    exit 2
fi

WORK=$(mktemp -d)
XVFB=
FOREIGN_LINUX=
cleanup() {
    stop_own_wine
    [ -n "$FOREIGN_LINUX" ] && kill "$FOREIGN_LINUX" 2>/dev/null
    [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

PASSED=0
FAILED=0
check() {
    local name=$1
    shift
    if "$@"; then
        PASSED=$((PASSED + 1))
        echo "PASS  $name"
    else
        FAILED=$((FAILED + 1))
        echo "FAIL  $name"
        # What the screen showed, for the one who reads the failure.
        [ -z "$SHOTS" ] || import -window root "$SHOTS/failed-$FAILED.png" 2>/dev/null
    fi
}
# Waits up to $1 seconds for a command to succeed.
wait_for() {
    local seconds=$1 i
    shift
    for ((i = 0; i < seconds * 2; i++)); do
        "$@" && return 0
        sleep 0.5
    done
    return 1
}

wine_own_prefix "$WORK/prefix"
# There is no window manager on this screen: wine places, maximises and restores windows itself, as
# Windows does, instead of asking a window manager that is not there.
wine_reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
[ -z "$SHOTS" ] || mkdir -p "$SHOTS"

# Someone else's program of the same name, on Linux: this run must leave it alone.
mkdir -p "$WORK/linux"
cp "$(command -v sleep)" "$WORK/linux/backend.exe"
env -u WINEPREFIX "$WORK/linux/backend.exe" 3600 &
FOREIGN_LINUX=$!

# The screen.
for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || break
done
Xvfb ":$n" -screen 0 1400x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=":$n"
wait_for 10 xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; exit 2; }

# The stand-in PowerShell, first on the PATH the client searches.
mkdir -p "$WORK/bin"
"$TRIPLE-g++-posix" -municode -O2 -static -o "$WORK/bin/powershell.exe" "$HERE/wine/FakePowerShell.cpp" ||
    { echo "cannot build the stand-in powershell.exe" >&2; exit 2; }
export WINEPATH
WINEPATH=$(wine_path "$WORK/bin")
POWERSHELL_LOG="$WORK/powershell.log"
export TARVIK_POWERSHELL_LOG
TARVIK_POWERSHELL_LOG=$(wine_path "$POWERSHELL_LOG")

# A fresh copy of the package: the workspace root is its folder, as after unpacking the zip.
WS="$WORK/ws"
cp -r "$PACKAGE" "$WS"
APP="$WS/client_app"

admin() { (cd "$WORK" && "$WINE" "$WS/backend/backend.exe" admin --data-dir "$(wine_path "$WS/data")" "$@" 2>/dev/null | tr -d '\r'); }

# --- Screen reading --------------------------------------------------------------------------
SHOT="$WORK/screen.png"
shoot() { import -window root "$SHOT" 2>/dev/null; }
# Words on the screen with their boxes: "line left top width height text". The screen is scaled
# 2×, made grey, light text on dark turned dark on light, and read twice: as a page and as sparse
# text, since each finds words the other misses.
ocr_words() {
    shoot
    local negate=
    if awk -v mean="$(convert "$SHOT" -colorspace Gray -format '%[fx:mean]' info:)" 'BEGIN { exit !(mean < 0.5) }'; then
        negate=-negate
    fi
    convert "$SHOT" -resize 200% -colorspace Gray $negate -normalize "$WORK/ocr.png" 2>/dev/null
    local psm
    for psm in 3 11; do
        tesseract "$WORK/ocr.png" - --psm "$psm" tsv 2>/dev/null |
            awk -F'\t' -v pass="$psm" 'NR > 1 && $12 != "" && $11 > 20 {
                print pass":"$1"."$2"."$3"."$4"."$5, int($7/2), int($8/2), int($9/2), int($10/2), $12 }'
    done
}
# The centre of a phrase (consecutive words of one line) on the screen: "x y".
ocr_find() {
    local phrase=$1
    ocr_words | awk -v phrase="$phrase" '
        BEGIN { n = split(phrase, want, " ") }
        {
            line = $1; l[NR] = line; x[NR] = $2; y[NR] = $3; w[NR] = $4; h[NR] = $5
            t = $6; for (i = 7; i <= NF; i++) t = t " " $i; text[NR] = t
        }
        END {
            for (s = 1; s + n - 1 <= NR; s++) {
                ok = 1
                for (k = 0; k < n; k++) if (l[s + k] != l[s] || text[s + k] != want[k + 1]) { ok = 0; break }
                if (!ok) continue
                right = x[s + n - 1] + w[s + n - 1]; top = y[s]; bottom = y[s] + h[s]
                for (k = 0; k < n; k++) { if (y[s + k] < top) top = y[s + k]; if (y[s + k] + h[s + k] > bottom) bottom = y[s + k] + h[s + k] }
                printf "%d %d\n", (x[s] + right) / 2, (top + bottom) / 2
                exit
            }
        }'
}
on_screen() { [ -n "$(ocr_find "$1")" ]; }
wait_text() { wait_for "${2:-30}" on_screen "$1"; }
click_text() {
    local at
    at=$(ocr_find "$1")
    [ -n "$at" ] || { echo "   (not on screen: \"$1\")"; return 1; }
    # shellcheck disable=SC2086
    xdotool mousemove $at click 1
    sleep 0.7
}
type_text() { xdotool type --delay 40 "$1"; sleep 0.3; }
key() { xdotool key "$@"; sleep 0.5; }
keep_shot() { [ -z "$SHOTS" ] || { shoot; cp "$SHOT" "$SHOTS/$1.png"; }; }

start_client() {
    (cd "$APP" && exec "$WINE" tarvik-client.exe >/dev/null 2>&1) &
    CLIENT=$!
}
# Our clients, by their pids: the ones in this run's prefix.
no_client() { ! own_running 'tarvik-client\.exe'; }
stop_client() {
    local pids
    pids=$(own_pids 'tarvik-client\.exe')
    [ -z "$pids" ] || kill $pids
    wait_for 15 no_client
}
healthy() { curl -s -m 1 -o /dev/null -w '%{http_code}' "http://127.0.0.1:${1:-45873}/api/health" | grep -q '^200$'; }
silent() { ! healthy "$@"; }

# --- 0. The installer: per user, no administrator rights, a Start-menu entry, an uninstaller;
# installed into an empty prefix, started from its shortcut, upgraded and uninstalled while its
# client and backend run, the user's data kept ------------------------------------------------
INSTALLER="$PACKAGE-setup.exe"
USER_DIR=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
HOME_DIR="$USER_DIR/AppData/Local/Programs/Tarvik Client"
HOME_WIN="C:\\users\\$(basename "$USER_DIR")\\AppData\\Local\\Programs\\Tarvik Client"
shortcut() { ls "$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"*/"Tarvik Client.lnk" 2>/dev/null | head -n1; }
INSTALLED_BACKEND='Tarvik Client\\backend\\backend\.exe'
installed_runs() { own_running "$INSTALLED_BACKEND" || own_running 'Tarvik Client\\client_app\\tarvik-client\.exe'; }
nothing_installed_runs() { ! installed_runs; }

installer_asks_no_rights() {
    wrestool -x --raw -t24 "$INSTALLER" 2>/dev/null | grep -q 'level="asInvoker"'
}
installs_per_user() {
    [ ! -e "$HOME_DIR" ] || { echo "   (the prefix is not empty)"; return 1; }
    "$WINE" "$INSTALLER" /S || { echo "   (the installer exited $?)"; return 1; }
    test -f "$HOME_DIR/client_app/tarvik-client.exe" && test -f "$HOME_DIR/backend/backend.exe" &&
        test -f "$HOME_DIR/Uninstall.exe" && [ -n "$(shortcut)" ] &&
        "$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvik Client' 2>/dev/null |
        tr -d '\r' | grep -q 'UninstallString.*Uninstall\.exe'
}
# The shortcut starts the client in its own folder, where it finds its backend and keeps the identity.
shortcut_folder() {
    # The working folder is a counted string: whatever its count reads as stands before it.
    strings -el "$(shortcut)" | WANT="$HOME_WIN\\client_app" awk \
        'substr($0, length($0) - length(ENVIRON["WANT"]) + 1) == ENVIRON["WANT"] { found = 1 } END { exit !found }' ||
        { echo "   (the shortcut's working folder is not $HOME_WIN\\client_app)"; strings -el "$(shortcut)" | sed 's/^/   /'; return 1; }
}
start_from_shortcut() {
    local lnk
    lnk=$(shortcut)
    "$WINE" start /unix "$lnk" >/dev/null 2>&1 &
    wait_for 90 healthy && test -d "$HOME_DIR/data" && own_running "$INSTALLED_BACKEND"
}
# Someone else's backend.exe under Windows, from another folder, on another port.
FOREIGN_PORT=45891
foreign_backend() {
    mkdir -p "$WORK/other/backend"
    cp "$HOME_DIR/backend/"* "$WORK/other/backend/"
    (cd "$WORK/other" && exec "$WINE" backend/backend.exe --port "$FOREIGN_PORT" \
        --data-dir "$(wine_path "$WORK/other/data")" >/dev/null 2>&1) &
    FOREIGN_WINDOWS=$!
    wait_for 60 healthy "$FOREIGN_PORT"
}
# A second build of the same version: its files differ from the first's, and one file of the first
# is not in it, so that only the first's uninstaller, run by the upgrade, removes that file.
SECOND=
DROPPED=
second_installer() {
    local config="$ROOT/build-windows/CPackConfig.cmake" stage="$WORK/second/$(basename "$PACKAGE")"
    grep -qF "$PACKAGE;" "$config" 2>/dev/null || { echo "   (no installer configuration for $PACKAGE)"; return 1; }
    mkdir -p "$WORK/second" && cp -r "$PACKAGE" "$stage" &&
        printf 'second build\n' >>"$stage/backend/backend.exe" && printf 'second build\n' >"$stage/second-build.txt" &&
        DROPPED=$(cd "$stage" && find client_app/imageformats -name '*.dll' | sort | head -n1) && [ -n "$DROPPED" ] &&
        rm "$stage/$DROPPED" &&
        sed -e "s|$PACKAGE;|$stage;|" -e "s|^set(CPACK_OUTPUT_FILE_PREFIX .*|set(CPACK_OUTPUT_FILE_PREFIX \"$WORK/second\")|" \
            -e "s|^set(CPACK_PACKAGE_DIRECTORY .*|set(CPACK_PACKAGE_DIRECTORY \"$WORK/second/cpack\")|" \
            "$config" >"$WORK/second/CPackConfig.cmake" &&
        (cd "$WORK/second" && cpack --config "$WORK/second/CPackConfig.cmake" >/dev/null) &&
        SECOND="$WORK/second/$(basename "$PACKAGE")-setup.exe" && test -f "$SECOND"
}
upgrades_while_running() {
    printf '{"id":1,"name":"Kept","username":"kept"}' >"$HOME_DIR/client_app/client_profile.json"
    local before
    before=$(ls "$HOME_DIR/data")
    "$WINE" "$SECOND" /S || { echo "   (the upgrade exited $?)"; return 1; }
    cmp -s "$HOME_DIR/backend/backend.exe" "$WORK/second/$(basename "$PACKAGE")/backend/backend.exe" ||
        { echo "   (backend.exe was not replaced)"; return 1; }
    test -f "$HOME_DIR/second-build.txt" || { echo "   (the new files are not in place)"; return 1; }
    # Found under HKCU, the earlier installation was uninstalled first: its file that the second
    # build lacks has gone with it.
    test ! -e "$HOME_DIR/$DROPPED" || { echo "   (the earlier installation was not uninstalled first: $DROPPED is left)"; return 1; }
    nothing_installed_runs || { echo "   (the installed backend or client still runs)"; return 1; }
    [ "$(ls "$HOME_DIR/data")" = "$before" ] && test -s "$HOME_DIR/client_app/client_profile.json" ||
        { echo "   (the data did not survive the upgrade)"; return 1; }
}
uninstalls_keeping_data() {
    start_from_shortcut || { echo "   (the upgraded client did not start its backend)"; return 1; }
    # The uninstaller copies itself away and runs from there: wait for the files to go.
    "$WINE" "$HOME_DIR/Uninstall.exe" /S
    wait_for 30 test ! -e "$HOME_DIR/Uninstall.exe" || { echo "   (the uninstaller left itself behind)"; return 1; }
    wait_for 10 nothing_installed_runs || { echo "   (the installed backend or client still runs)"; return 1; }
    test ! -e "$HOME_DIR/client_app/tarvik-client.exe" && test ! -e "$HOME_DIR/backend/backend.exe" &&
        [ -z "$(shortcut)" ] || { echo "   (program files or the shortcut are left)"; return 1; }
    test -n "$(ls "$HOME_DIR/data")" && test -s "$HOME_DIR/client_app/client_profile.json" ||
        { echo "   (the data was removed)"; return 1; }
}
uninstalls_removing_data() {
    "$WINE" "$INSTALLER" /S && test -s "$HOME_DIR/client_app/client_profile.json" || return 1
    "$WINE" "$HOME_DIR/Uninstall.exe" /S /REMOVEDATA
    wait_for 30 test ! -e "$HOME_DIR" || { echo "   (left: $(ls -A "$HOME_DIR" | tr '\n' ' '))"; return 1; }
}
if [ -f "$INSTALLER" ]; then
    check "the installer asks for no administrator rights" installer_asks_no_rights
    check "the installer puts the program, a Start-menu entry and an uninstaller into an empty prefix" installs_per_user
    check "the Start-menu shortcut starts the client in its client_app folder" shortcut_folder
    check "the client started from the shortcut starts the installed backend" start_from_shortcut
    check "someone else's backend.exe runs from another folder" foreign_backend
    check "a second build's installer is made from build-windows/CPackConfig.cmake" second_installer
    [ -z "$SECOND" ] ||
        check "a second build installs silently over the running one: the earlier one uninstalled, new files, backend stopped, data kept" \
            upgrades_while_running
    check "the uninstaller stops the client and backend, removes the program and keeps the data" uninstalls_keeping_data
    check "the uninstaller removes the data too when asked (/REMOVEDATA)" uninstalls_removing_data
    check "someone else's backend.exe from another folder still runs" healthy "$FOREIGN_PORT"
    [ -z "${FOREIGN_WINDOWS:-}" ] || kill "$FOREIGN_WINDOWS" 2>/dev/null
    wait_for 10 silent "$FOREIGN_PORT"
else
    echo "no installer beside the package ($INSTALLER): its checks are left out"
fi

# --- 1. Start: the client finds backend\backend.exe, starts it, and reaches the login page ----
start_client
check "the client starts backend\\backend.exe, which answers the health endpoint" wait_for 90 healthy
check "the backend keeps its data under the workspace root (TARVIK_SWITCHER_BASE)" wait_for 10 test -d "$WS/data"
# The Windows backend of the workspace, by the path wine shows for it; not a Linux program.
backend_process() { own_running 'ws\\backend\\backend\.exe'; }
check "the backend runs as a process of its own" backend_process
check "the client reaches the login page" wait_text "Create new account" 60
keep_shot login

# --- 2. A new user registers, sees the demo accounts, switches, chats, changes the theme, logs out
# The registration form takes the focus in its first field; Tab follows the fields.
register() {
    click_text "Create new account" && wait_text "Create account" 10 &&
        type_text "Wine User" && key Tab && type_text "wineuser" && key Tab && type_text "wine password" &&
        key Return && wait_text "Switch Account" 30
}
check "a new user registers and lands on the Accounts page" register
check "registering writes the identity file" test -s "$APP/client_profile.json"
server_knows_user() { admin clients list | grep -q wineuser; }
check "the server knows the new user" server_knows_user
demo_accounts_listed() { on_screen Atlas && on_screen Borealis && on_screen Dynamo; }
check "the Accounts page lists the demo accounts" demo_accounts_listed
keep_shot accounts

switch_account() {
    click_text "Borealis" && click_text "Switch Account" && sleep 3 &&
        admin accounts list --client wineuser | grep -E '^Borealis ' | grep -q 'yes *$'
}
check "switching to Borealis makes it the active account on the server" switch_account

# The notification: PowerShell with the script of the design, each argument given back whole.
expected_script() {
    local title=$1 body=$2
    title=${title//\'/\'\'}
    body=${body//\'/\'\'}
    printf "%s" "Add-Type -AssemblyName System.Windows.Forms; Add-Type -AssemblyName System.Drawing; \$notify = New-Object System.Windows.Forms.NotifyIcon; \$notify.Icon = [System.Drawing.SystemIcons]::Information; \$notify.Visible = \$true; \$notify.BalloonTipTitle = '$title'; \$notify.BalloonTipText = '$body'; \$notify.ShowBalloonTip(6000); Start-Sleep -Seconds 7; \$notify.Dispose()"
}
notification() {
    local title="Ann's plan" body='Costs $5; "quoted" `tick` C:\path\'
    admin notify wineuser --title "$title" --body "$body" >/dev/null
    wait_for 30 test -s "$POWERSHELL_LOG" || { echo "   (no PowerShell start)"; return 1; }
    sleep 1
    # The arguments after the program, decoded from the log's escapes.
    local got want
    got=$(awk '/^--$/ { exit } /^arg / { sub(/^arg /, ""); if (n++) print }' "$POWERSHELL_LOG" |
        sed -e 's/\\\\/\x01/g' -e 's/\\n/\n/g' -e 's/\x01/\\/g')
    want=$(printf '%s\n' -NoProfile -NonInteractive -Command "$(expected_script "$title" "$body")")
    if [ "$got" != "$want" ]; then
        echo "   got:  $got"
        echo "   want: $want"
        return 1
    fi
    grep -q '^raw .*powershell' "$POWERSHELL_LOG"
}
check "a notification starts powershell.exe with the designed script and arguments" notification
# One notification, one balloon: a second start of PowerShell for it would show it twice.
one_start() {
    sleep 10
    local starts
    starts=$(grep -c '^raw ' "$POWERSHELL_LOG")
    [ "$starts" -eq 1 ] || { echo "   (PowerShell started $starts times)"; return 1; }
}
check "the notification is shown once" one_start

# The message field, found by its hint while it is empty and unfocused.
MESSAGE_AT=
chat() {
    click_text "Chat" && wait_text "Message" 20 && MESSAGE_AT=$(ocr_find "Message") &&
        click_text "Message" && type_text "Hello from wine" && key Return && sleep 3 &&
        admin chat list wineuser | grep -q "Hello from wine"
}
check "a chat message reaches the server" chat

# Wine's %TEMP% for this user, where the client saves a pasted picture before it sends it.
wine_temp() { find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name Temp | head -n1; }
pasted_picture() { ls "$(wine_temp)"/tarvik-image-*.png >/dev/null 2>&1; }
chat_picture() {
    rm -f "$(wine_temp)"/tarvik-image-*.png
    convert -size 64x48 xc:'#339CFF' "$WORK/picture.png" &&
        xclip -selection clipboard -t image/png -i "$WORK/picture.png" 2>/dev/null && sleep 1 &&
        [ -n "$MESSAGE_AT" ] && xdotool mousemove $MESSAGE_AT click 1 && key ctrl+v &&
        wait_for 10 pasted_picture && key Return && sleep 4 &&
        admin chat list wineuser | grep -q '\[image\]'
}
check "a picture pasted into the chat reaches the server" chat_picture
keep_shot chat

theme() {
    click_text "Settings" && wait_text "Appearance" 20 && click_text "DARK" && sleep 1 &&
        click_text "LIGHT" && sleep 3 &&
        admin settings show | grep -E '^theme' | grep -q light
}
check "choosing the light theme stores it on the server" theme
keep_shot appearance-light

logout() {
    test -s "$APP/client_profile.json" || { echo "   (no identity file before logging out)"; return 1; }
    click_text "Logout" && wait_text "Create new account" 20 && test ! -e "$APP/client_profile.json"
}
check "logging out removes the identity file and shows the login page" logout

# --- 3. One instance: a second start hands over through the named pipe and exits -------------
second_start() {
    local second
    (cd "$APP" && exec "$WINE" tarvik-client.exe >/dev/null 2>&1) &
    second=$!
    wait_for 30 bash -c "! kill -0 $second 2>/dev/null" || return 1
    wait "$second"
    local code=$?
    [ "$code" -eq 0 ] && [ "$(own_pids 'tarvik-client\.exe' | wc -l)" -eq 1 ]
}
check "a second start hands over to the running client and exits 0" second_start

detached() {
    stop_client && healthy
}
check "the backend goes on running after the client has ended" detached

# --- 4. The executable's icon and version resources -----------------------------------------
resources() {
    local exe="$APP/tarvik-client.exe"
    wrestool -x -t14 "$exe" >"$WORK/icon.ico" 2>/dev/null &&
        icotool -l "$WORK/icon.ico" | grep -q -- '--width=256' &&
        icotool -l "$WORK/icon.ico" | grep -q -- '--width=16' &&
        wrestool -x --raw -t16 "$exe" 2>/dev/null | tr -d '\0' | strings >"$WORK/version.txt" &&
        grep -q "^ProductNameTarvik Client" "$WORK/version.txt" &&
        grep -q "^FileVersion$VERSION" "$WORK/version.txt" && grep -q "^ProductVersion$VERSION" "$WORK/version.txt"
}
check "tarvik-client.exe carries its icon (16 to 256 px) and version $VERSION" resources

# --- 5. The system's light or dark preference, from the registry -----------------------------
PERSONALIZE='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
# The colour of the window's top edge, in the middle: the title bar's background, or the window's
# own on the screens without a title bar.
background_is() {
    local want=$1 window x y width colour
    window=$(xdotool search --name '^Tarvik Client$' | head -n1)
    [ -n "$window" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    x=$((X + WIDTH / 2))
    y=$((Y + 8))
    shoot
    colour=$(convert "$SHOT" -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tail -n1)
    [ "${colour^^}" = "$want" ] || { echo "   (the window's background is #$colour, not #$want)"; return 1; }
}
system_theme() {
    local light=$1 want=$2
    wine_reg add "$PERSONALIZE" /v AppsUseLightTheme /t REG_DWORD /d "$light" /f
    admin settings set --theme system --opacity 100 >/dev/null
    start_client
    # The caption shows once the settings are loaded: the boot screen is dark whatever they say.
    wait_text "Client" 60 && background_is "$want"
    local ok=$?
    stop_client
    return $ok
}
check "theme \"system\" with AppsUseLightTheme=1 draws the light palette" system_theme 1 E4E6E9
check "theme \"system\" with AppsUseLightTheme=0 draws the dark palette" system_theme 0 111111

# --- 6. Scale: the first window at 100 %, 150 % and 200 % of a 1400 x 900 screen whose work area
# leaves a 40-pixel taskbar free at the bottom; maximised by its maximise button, it fills that work area
WORK_AREA="0, 0, 1400, 860"
window_geometry() {
    local window
    window=$(xdotool search --name '^Tarvik Client$' 2>/dev/null | head -n1)
    [ -n "$window" ] && xdotool getwindowgeometry --shell "$window"
}
keep_window_shot() {
    [ -z "$SHOTS" ] && return 0
    eval "$(window_geometry)" || return 0
    # Wine shows tray icons in a box of its own where there is no taskbar: out of the picture.
    local tray
    for tray in $(xdotool search --name '^Wine System Tray$' 2>/dev/null); do
        xdotool windowunmap "$tray" 2>/dev/null
    done
    shoot
    convert "$SHOT" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$SHOTS/$1.png"
}
at_scale() {
    local dpi=$1 X Y WIDTH HEIGHT
    wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    stop_own_wine
    start_client
    wait_for 60 window_geometry >/dev/null || { echo "   (no window)"; return 1; }
    sleep 4
    eval "$(window_geometry)"
    local cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
    if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt 1400 ] || [ $((Y + HEIGHT)) -gt 860 ] ||
        [ $((cx > 700 ? cx - 700 : 700 - cx)) -gt 2 ] || [ $((cy > 430 ? cy - 430 : 430 - cy)) -gt 2 ]; then
        echo "   (the window is at ${X},${Y} ${WIDTH}x${HEIGHT}: not wholly in the work area, or not centred)"
        return 1
    fi
    keep_window_shot "windows-first-$dpi"
    local first
    first=$(window_geometry | tr '\n' ' ')
    # A click on the title bar's maximise button (46 px wide, second from the right, 12 px in),
    # which Windows takes as its own maximise box. A window that is not active yet may take the
    # first click for its activation: once more then.
    local header=$((42 * dpi / 96)) try
    for try in 1 2; do
        xdotool mousemove $((X + WIDTH - 81 * dpi / 96)) $((Y + header / 2)) click 1
        sleep 3
        eval "$(window_geometry)"
        [ "$X,$Y,$WIDTH,$HEIGHT" != "0,0,1400,860" ] || break
    done
    if [ "$X,$Y,$WIDTH,$HEIGHT" != "0,0,1400,860" ]; then
        echo "   (maximised, the window is at ${X},${Y} ${WIDTH}x${HEIGHT}, not the work area 0,0 1400x860)"
        return 1
    fi
    keep_window_shot "windows-maximised-$dpi"
    # The same button restores the window where it was.
    xdotool mousemove $((X + WIDTH - 81 * dpi / 96)) $((Y + header / 2)) click 1
    local want="$first"
    wait_for 10 eval '[ "$(window_geometry | tr "\n" " ")" = "$want" ]' ||
        { echo "   (restored, the window is not back where it was: $(window_geometry | tr '\n' ' '))"; return 1; }
    eval "$(window_geometry)"
    # The title bar's buttons are within reach: the close button (46 px wide, 12 px in from the right)
    # ends the program.
    xdotool mousemove $((X + WIDTH - 35 * dpi / 96)) $((Y + header / 2)) click 1
    wait_for 15 no_client || { echo "   (a click on the close button did not end the client)"; stop_client; return 1; }
}
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$WORK_AREA"
for dpi in 96 144 192; do
    check "at $dpi dpi the first window is centred in the work area, maximised fills it, restored it is back, and its close button ends it" \
        at_scale "$dpi"
done
wine_reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f
stop_own_wine

# --- 7. A backend.exe that is no program: the boot screen shows Windows' own words and code ---
bad_backend() {
    local bad="$WORK/bad"
    rm -rf "$bad" && cp -r "$PACKAGE" "$bad" && : >"$bad/backend/backend.exe"
    (cd "$bad/client_app" && exec "$WINE" tarvik-client.exe >/dev/null 2>&1) &
    # "… (OS Error: <the system's words>, errno = 193)": the words are wine's "Bad EXE format for
    # <path>." here, "<path> is not a valid Win32 application." on Windows.
    code_and_words() {
        { on_screen "193)" || on_screen "193"; } && { on_screen "Bad EXE format" || on_screen "valid Win32 application"; }
    }
    wait_for 60 code_and_words || { echo "   (the boot screen lacks the code 193 or the system's words for it)"; return 1; }
    keep_shot windows-bad-backend
    stop_client
}
check "an empty backend.exe: the boot screen shows the system's error text and code 193" bad_backend

# --- 8. Nothing of anyone else's was touched ------------------------------------------------
check "someone else's Linux program named backend.exe still runs" kill -0 "$FOREIGN_LINUX"

echo
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
