#!/usr/bin/env bash
# The Windows package run for real under wine and Xvfb, as a user would: the client starts its
# backend, a new user registers, switches, chats, changes the theme and logs out; a notification
# starts PowerShell with the designed command line; a second start hands over to the first; the
# executable carries its icon and version; the system's light/dark preference comes from the
# registry. The screen is read with OCR (tesseract) and driven with xdotool.
#
#   packaging/windows/wine-check.sh [package folder] [screenshot folder]
#
# The package folder defaults to the one build.sh staged; the installer beside it is checked too.
# Prints "N passed, M failed".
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
cleanup() {
    pkill -f 'tarvik-client\.exe' 2>/dev/null
    pkill -f 'backend\.exe' 2>/dev/null
    wineserver -k 2>/dev/null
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

wine_prefix

# The screen.
for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || break
done
Xvfb ":$n" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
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

client_running() { pgrep -f 'tarvik-client\.exe' >/dev/null; }
start_client() {
    (cd "$APP" && exec "$WINE" tarvik-client.exe >/dev/null 2>&1) &
    CLIENT=$!
}
stop_client() {
    pkill -f 'tarvik-client\.exe'
    wait_for 15 bash -c '! pgrep -f "tarvik-client\.exe" >/dev/null'
}
healthy() { curl -s -m 1 -o /dev/null -w '%{http_code}' "http://127.0.0.1:45873/api/health" | grep -q '^200$'; }

# --- 0. The installer: per user, no administrator rights, a Start-menu entry, an uninstaller --
INSTALLER="$PACKAGE-setup.exe"
USER_DIR=
installer_asks_no_rights() {
    wrestool -x --raw -t24 "$INSTALLER" 2>/dev/null | grep -q 'level="asInvoker"'
}
installs_per_user() {
    "$WINE" "$INSTALLER" /S && wineserver -w
    USER_DIR=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n1)
    local home="$USER_DIR/AppData/Local/Programs/Tarvik Client"
    test -f "$home/client_app/tarvik-client.exe" && test -f "$home/backend/backend.exe" &&
        test -f "$home/Uninstall.exe" &&
        ls "$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"*/"Tarvik Client.lnk" >/dev/null 2>&1 &&
        "$WINE" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvik Client' 2>/dev/null |
        tr -d '\r' | grep -q 'UninstallString.*Uninstall\.exe'
}
uninstalls() {
    local home="$USER_DIR/AppData/Local/Programs/Tarvik Client"
    # The uninstaller copies itself away and runs from there: wait for the files to go.
    "$WINE" "$home/Uninstall.exe" /S && wineserver -w
    wait_for 20 test ! -e "$home/client_app/tarvik-client.exe" &&
        ! ls "$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/"*/"Tarvik Client.lnk" >/dev/null 2>&1
}
if [ -f "$INSTALLER" ]; then
    check "the installer asks for no administrator rights" installer_asks_no_rights
    check "the installer puts the program, a Start-menu entry and an uninstaller in the user's folders" installs_per_user
    check "the uninstaller removes the program and its Start-menu entry" uninstalls
else
    echo "no installer beside the package ($INSTALLER): its checks are left out"
fi

# --- 1. Start: the client finds backend\backend.exe, starts it, and reaches the login page ----
start_client
check "the client starts backend\\backend.exe, which answers the health endpoint" wait_for 90 healthy
check "the backend keeps its data under the workspace root (TARVIK_SWITCHER_BASE)" wait_for 10 test -d "$WS/data"
backend_process() { pgrep -f 'backend\.exe' >/dev/null; }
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
    [ "$code" -eq 0 ] && [ "$(pgrep -fc 'tarvik-client\.exe')" -ge 1 ]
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

echo
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
