#!/usr/bin/env bash
# Start-up of the Windows build under wine: process start to the first painted frame of the
# packaged tarvik-client.exe, against a bare frameless Qt window (bench/BareWindow.cpp) cross-built
# the same way, with the same toolchain, Qt and DLLs. Runs each alternately and prints medians.
# Target: client / bare <= 1.30x.
#
#   bench/wine_startup_bench.sh [runs]
#
# Needs the output of packaging/windows/build.sh. Both programs run from one folder, a copy of the
# package's client_app; the client finds no backend there and its server is a closed port, so it
# starts nothing and its boot screen stays. Each frame is seen from outside, through the X server
# (bench/WindowFirstFrame.cpp). Runs under its own Xvfb when there is no display.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUNS=${1:-11}
BUILD="$ROOT/build-windows"
CACHE=${TARVIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-windows}
VERSION=$(sed -n 's/^project(TarvikClient VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
PACKAGE="$ROOT/dist-windows/tarvik-client-$VERSION-win64"

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1400x900x24 -noreset" "$0" "$@"
fi
[ -f "$PACKAGE/client_app/tarvik-client.exe" ] && [ -f "$BUILD/client/CMakeCache.txt" ] ||
    { echo "No Windows package: run packaging/windows/build.sh first." >&2; exit 2; }
cached() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/client/CMakeCache.txt"; }

# The bare window, built as the client is: the same toolchain file, Qt and build type.
bare="$BUILD/bare-window"
mkdir -p "$bare/src"
cat >"$bare/src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.21)
project(BareWindow LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(bare_window WIN32 "$ROOT/bench/BareWindow.cpp")
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
EOF
cmake -S "$bare/src" -B "$bare/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(cached CMAKE_TOOLCHAIN_FILE)" -DTARVIK_WINDOWS_PREFIX="$(cached TARVIK_WINDOWS_PREFIX)" \
    -DQT_HOST_PATH="$(cached QT_HOST_PATH)" -DQT_HOST_PATH_CMAKE_DIR="$(cached QT_HOST_PATH_CMAKE_DIR)" >/dev/null
cmake --build "$bare/build" >/dev/null
g++ -O2 -std=c++20 -o "$bare/window_first_frame" "$ROOT/bench/WindowFirstFrame.cpp" -lX11

# One folder for both: the package's program with its DLLs and plugins, and the bare window.
run_dir=$(mktemp -d)
cp -r "$PACKAGE/client_app" "$run_dir/"
x86_64-w64-mingw32-strip -o "$run_dir/client_app/bare_window.exe" "$bare/build/bare_window.exe"

# shellcheck source=../packaging/windows/wine-env.sh
source "$ROOT/packaging/windows/wine-env.sh"
wine_own_prefix "$run_dir/prefix"
trap 'stop_own_wine; rm -rf "$run_dir"' EXIT
# One wine session for every run, up before the first, as Windows is when a user starts a program.
wineserver -p
"$WINE" wineboot >/dev/null 2>&1
export TARVIK_SWITCHER_BASE=http://127.0.0.1:9
cd "$run_dir/client_app"

first_frame() { "$bare/window_first_frame" "Tarvik Client" 60000 "$WINE" "$1"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

first_frame bare_window.exe >/dev/null # wine's own start, the page cache and the font cache
first_frame tarvik-client.exe >/dev/null
# The boot panel, left of its spinner: the frame after the window's background.
panel_frame() { WINDOW_FIRST_FRAME_MARK=-150,0 first_frame tarvik-client.exe; }
client=() bare_ms=() panel=()
for _ in $(seq "$RUNS"); do
    client+=("$(first_frame tarvik-client.exe)")
    bare_ms+=("$(first_frame bare_window.exe)")
    panel+=("$(panel_frame)")
done
c=$(printf '%s\n' "${client[@]}" | median)
b=$(printf '%s\n' "${bare_ms[@]}" | median)
printf '%-28s %11.1f ms\n' "bare frameless window" "$b"
printf '%-28s %11.1f ms\n' "tarvik-client.exe" "$c"
awk -v c="$c" -v b="$b" 'BEGIN { printf "%-28s %13.2fx   (target: 1.30x)\n", "client / bare", c / b }'
p=$(printf '%s\n' "${panel[@]}" | median)
awk -v p="$p" -v b="$b" 'BEGIN { printf "%-28s %11.1f ms   (client / bare %.2fx, no target)\n", "first frame with boot panel", p, p / b }'
echo "runs: $RUNS each, alternating, under $("$WINE" --version)"
