#!/usr/bin/env bash
# Pictures of every screen in the dark and the light theme, for the README: the reference backend
# with demo data, and the client driven through its screens under Xvfb.
#   tools/screenshots.sh [build dir] [out dir] [contrast percent]
# TOUR (a command, default the build's screenshot_tour), THEMES (default "dark light"), SCREEN (the
# virtual screen, default 1400x900x24) and SUFFIX (after the theme in each name) let the Windows
# build's tour run under wine with the same data (packaging/windows/wine-screens.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build}" && pwd)
OUT=$(mkdir -p "${2:-docs/screens}" && cd "${2:-docs/screens}" && pwd)
BACKEND="$BUILD/dist/backend/backend.exe"
read -r -a TOUR <<<"${TOUR:-$BUILD/tools/screenshot_tour}"
WORK=$(mktemp -d)
SERVER=
trap '[ -n "$SERVER" ] && kill $SERVER 2>/dev/null; rm -rf "$WORK"' EXIT
DATA="$WORK/data"
admin() { "$BACKEND" admin --data-dir "$DATA" "$@" > /dev/null; }

# A client with the demo accounts, one of them active, and a conversation with a picture and a
# voice note.
mkdir -p "$WORK/data"
echo "correct horse" | admin clients add ann --name "Ann Lee"
for account in Atlas Borealis Cirrus Dynamo; do admin assign "$account" ann; done
admin assign Borealis ann --active
# A second client whose display name is long, for the Security page.
echo "correct horse" | admin clients add maxi --name "Maximiliane Featherstone"
QT_QPA_PLATFORM=offscreen "$BUILD/tools/screenshot_picture" "$WORK/picture.png"
head -c 40000 /dev/urandom > "$WORK/note.m4a"
admin chat send ann --text "Hi Ann, your Team plan is ready. Here is the dashboard:"
admin chat send ann --image "$WORK/picture.png"
admin chat send ann --text "And a voice note with the details." --voice "$WORK/note.m4a"
echo "open sesame" | admin lock set-password

CONTRAST=${3:-100}
SUFFIX=${SUFFIX:-}$([ "$CONTRAST" = 100 ] && echo "" || echo "-contrast$CONTRAST")
# Each theme starts from the same data, so the message the tour sends shows once in each picture.
for theme in ${THEMES:-dark light}; do
    DATA="$WORK/data-$theme"
    cp -r "$WORK/data" "$DATA"
    admin settings set --theme "$theme" --opacity 100 --contrast "$CONTRAST"
    "$BACKEND" --port 0 --data-dir "$DATA" > "$WORK/server-$theme.out" 2> /dev/null &
    SERVER=$!
    for _ in $(seq 100); do grep -q listening "$WORK/server-$theme.out" && break; sleep 0.1; done
    PORT=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$WORK/server-$theme.out" | head -1)
    mkdir -p "$WORK/client-$theme"
    (cd "$WORK/client-$theme" &&
        xvfb-run -a -s "-screen 0 ${SCREEN:-1400x900x24}" "${TOUR[@]}" "http://127.0.0.1:$PORT/api" "open sesame" ann \
            "correct horse" "$OUT" "$theme$SUFFIX" maxi)
    kill "$SERVER"
    wait "$SERVER" 2> /dev/null || true
    SERVER=
done
