#!/usr/bin/env bash
# cmake --install into a temporary prefix: the designed layout, a valid desktop entry, and the
# installed client starting the installed backend with the prefix as its workspace root.
#   install_test.sh <build dir>
set -euo pipefail
BUILD=$1
PREFIX=$(mktemp -d)
CLIENT=
cleanup() {
    [ -n "$CLIENT" ] && kill "$CLIENT" 2>/dev/null || true
    pkill -f "^$PREFIX/backend/backend.exe" 2>/dev/null || true
    rm -rf "$PREFIX"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" > /dev/null
for file in client_app/tarvik-client client_app/assets/icons/panel-left-close.svg \
    client_app/assets/icons/panel-left-open.svg backend/backend.exe \
    share/applications/tarvik-client.desktop share/icons/hicolor/scalable/apps/tarvik-client.svg; do
    [ -e "$PREFIX/$file" ] || fail "$file is not installed"
done
[ -x "$PREFIX/client_app/tarvik-client" ] || fail "the client is not executable"
[ -x "$PREFIX/backend/backend.exe" ] || fail "the backend is not executable"

desktop-file-validate "$PREFIX/share/applications/tarvik-client.desktop" || fail "desktop entry"
grep -qx "Exec=$PREFIX/client_app/tarvik-client" "$PREFIX/share/applications/tarvik-client.desktop" ||
    fail "the desktop entry does not start the installed client"
grep -qx "Path=$PREFIX/client_app" "$PREFIX/share/applications/tarvik-client.desktop" ||
    fail "the desktop entry does not start it in client_app"

# The built-in server address must be free for the installed backend to take it.
BASE=$(sed -n 's/.*apiBaseUrl = R"(\(.*\))";/\1/p' "$BUILD/src/generated/BuildConfig.h")
if curl -s -o /dev/null --max-time 1 "$BASE/health"; then
    echo "something already answers at $BASE: the start from the prefix is not checked"
    exit 77
fi
(cd "$PREFIX/client_app" && QT_QPA_PLATFORM=offscreen exec ./tarvik-client) > /dev/null 2>&1 &
CLIENT=$!
for _ in $(seq 100); do
    [ -e "$PREFIX/data/tarvik.sqlite3" ] && curl -s -o /dev/null --max-time 1 "$BASE/health" && break
    sleep 0.1
done
[ -e "$PREFIX/data/tarvik.sqlite3" ] || fail "the installed client did not start the installed backend"
kill -0 "$CLIENT" || fail "the client did not keep running"
echo "installed layout, desktop entry and start: ok"
