#!/usr/bin/env bash
# Builds the Windows package of Tarvik Client on a Debian 12 machine, with mingw-w64.
#
#   packaging/windows/build.sh            the libraries (once), the client, the zip and the installer
#   packaging/windows/build.sh toolchain  only the Windows builds of Qt and the other libraries
#   packaging/windows/build.sh package    the client, the zip and the installer, from libraries already cached
#   packaging/windows/build.sh has-libraries
#                                         whether the cache holds every library of this recipe
#   packaging/windows/build.sh check-packages
#                                         whether the package list brings every tool on a fresh machine
#
# Qt, QCoro, SQLite, libsodium, OpenSSL's libcrypto and GoogleTest are cross-built from Debian's own
# source packages into a cache outside the work tree, one folder per set of source versions, and
# reused when present. TARVIK_WINDOWS_CACHE moves the cache (default ~/.cache/tarvik-windows).
# The package lands in dist-windows/ of the checkout.
set -euo pipefail
# A failure inside $(…) ends the script too, as everywhere else.
shopt -s inherit_errexit
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${TARVIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-windows}

PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    nsis wine64 wine dpkg-dev cmake ninja-build g++ pkg-config xz-utils patch make perl tcl
    autoconf automake libtool
    qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-shadertools-dev qt6-shader-baker
    qt6-image-formats-plugins qcoro-qt6-dev libgtest-dev nlohmann-json3-dev libcpp-httplib-dev
    libsqlite3-dev libsodium-dev libssl-dev libboost1.81-dev npm woff2 zip icoutils
    xvfb xauth imagemagick fonts-liberation fonts-dejavu-core
    xdotool tesseract-ocr xclip curl libx11-dev x11-utils ccache
)

log() { printf '\033[1m== %s\033[0m\n' "$*"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
# shellcheck source=libraries.sh
source "$HERE/libraries.sh"

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        log "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Source entries for apt-get source: every Debian archive entry of this machine again as deb-src,
# plus the next release's source suite, in a file of their own. apt checks the file at once; a file
# that it rejects is removed again, so that apt keeps working. Undo: delete the file, apt-get update.
DEB_SRC_LIST=/etc/apt/sources.list.d/tarvik-deb-src.sources
# The addresses of the archives whose Release files say they are Debian's, as apt knows them.
debian_archives() {
    apt-cache policy 2>/dev/null | awk '
        /^ *-?[0-9]+ [a-z0-9+.-]+:/ { uri = $2; next }
        /^ *release / && uri != "" && /[ ,]o=Debian(,|$)/ { print uri }
        { uri = "" }' | sort -u
}
apt_source_files() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$DEB_SRC_LIST" ] && echo "$f"
    done
}
enable_deb_src() {
    if [ -f "$DEB_SRC_LIST" ]; then return 0; fi
    local tmp out
    tmp=$(mktemp)
    local files=()
    mapfile -t files < <(apt_source_files)
    local archives codename
    archives=$(debian_archives)
    if [ -z "$archives" ]; then
        # apt has not read the archives' indexes yet on this machine.
        as_root apt-get update -qq || true
        archives=$(debian_archives)
    fi
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    if [ ${#files[@]} -eq 0 ] || [ -z "$archives" ] ||
        ! awk -v next_suite="$NEXT_SUITE" -v codename="$codename" -v debian_uris="$archives" \
            -f "$HERE/deb-src.awk" "${files[@]}" >"$tmp" ||
        ! grep -q '^Types: deb-src' "$tmp"; then
        rm -f "$tmp"
        echo "No Debian archive entry found in this machine's apt sources; add a deb-src entry by hand." >&2
        exit 1
    fi
    log "Enabling Debian's source archive for apt-get source: writing $DEB_SRC_LIST"
    echo "   (a deb-src copy of this machine's Debian entries, plus the $NEXT_SUITE source suite for QCoro;"
    echo "    to undo: rm $DEB_SRC_LIST && apt-get update)"
    as_root install -m 0644 "$tmp" "$DEB_SRC_LIST"
    rm -f "$tmp"
    if ! out=$(as_root apt-get update -q 2>&1) || grep -q '^E:' <<<"$out"; then
        printf '%s\n' "$out" | grep -E '^(E|W):' | sed 's/^/   /' >&2
        echo "apt rejected $DEB_SRC_LIST: removed it again." >&2
        as_root rm -f "$DEB_SRC_LIST"
        as_root apt-get update -qq || true
        exit 1
    fi
}

# ---------------------------------------------------------------------------------------------
# The client and the backend, staged and packed.

BUILD="$ROOT/build-windows"
OUT="$ROOT/dist-windows"
VERSION=$(sed -n 's/^project(TarvikClient VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
PACKAGE_NAME="tarvik-client-$VERSION-win64"

install_icon_font() {
    local version dir="$ROOT/third_party/npm"
    version=$(sed -n 's/^ICON_FONT_VERSION=//p' "$ROOT/tarvik")
    if [ ! -f "$dir/node_modules/@material-design-icons/font/material-icons-round.woff2" ]; then
        log "Fetching the Material Icons font (npm @material-design-icons/font@$version)"
        mkdir -p "$dir"
        npm install --prefix "$dir" --no-audit --no-fund --silent "@material-design-icons/font@$version"
    fi
}

# The vector assets as PNG renderings and the program's .ico, drawn with the host's Qt SVG.
render_assets() {
    local tool="$BUILD/host-tools" out="$BUILD/renderings" source="$ROOT/tools/render-icons"
    # A tool folder made from another source (the tool moved, or another checkout) is made anew.
    if [ -f "$tool/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$source" "$tool/CMakeCache.txt"; then
        rm -rf "$tool"
    fi
    cmake -S "$source" -B "$tool" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$tool" >/dev/null
    rm -rf "$out"
    mkdir -p "$out"
    QT_QPA_PLATFORM=offscreen "$tool/render-icons" --scaled 17 "$out" \
        "$ROOT/assets/icons/panel-left-close.svg" "$ROOT/assets/icons/panel-left-open.svg"
    QT_QPA_PLATFORM=offscreen "$tool/render-icons" --icon "$out" "$ROOT/assets/icons/tarvik-client.svg"
    # The largest size stays PNG inside the .ico, as Windows expects for 256 pixels.
    icotool -c -o "$BUILD/tarvik-client.ico" "$out"/tarvik-client-{16,24,32,48,64,128}.png \
        -r "$out/tarvik-client-256.png"
}

build_client() {
    log "Tarvik Client $VERSION for Windows"
    install_icon_font
    mkdir -p "$BUILD"
    render_assets
    # shellcheck source=../../tools/compiler-cache.sh
    source "$ROOT/tools/compiler-cache.sh" "$ROOT"
    cmake -S "$ROOT" -B "$BUILD/client" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" "${COMPILER_CACHE[@]}" \
        -DTARVIK_WINDOWS_PREFIX="$PREFIX" "${HOST_QT[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DTARVIK_ASSET_RENDERINGS="$BUILD/renderings" -DTARVIK_ICO="$BUILD/tarvik-client.ico" \
        -DTARVIK_ICON_FONT_DIR="$ROOT/third_party/npm/node_modules/@material-design-icons/font" \
        -DTARVIK_BUILD_BENCH=OFF -DTARVIK_BUILD_TESTS="${TARVIK_WINDOWS_TESTS:-ON}" \
        -DOPENSSL_USE_STATIC_LIBS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$HERE/wine-run.sh" >/dev/null
    cmake --build "$BUILD/client" --parallel "$JOBS"
}

# DLLs that a Windows binary imports and that come with the build (not with Windows).
DLL_DIRS=()
dll_dirs() {
    DLL_DIRS=("$PREFIX/bin" "$(dirname "$("$TRIPLE-g++-posix" -print-libgcc-file-name)")" "/usr/$TRIPLE/lib")
}
find_dll() {
    local name=$1 dir found
    for dir in "${DLL_DIRS[@]}"; do
        found=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
    done
    return 1
}
# Copies into dest every DLL that the given binaries need, following the DLLs' own imports.
deploy_dlls() {
    local dest=$1
    shift
    local queue=("$@") seen=" " binary dll path
    while [ ${#queue[@]} -gt 0 ]; do
        binary=${queue[0]}
        queue=("${queue[@]:1}")
        for dll in $("$TRIPLE-objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
            case "$seen" in *" ${dll,,} "*) continue ;; esac
            seen="$seen${dll,,} "
            if path=$(find_dll "$dll"); then
                cp -u "$path" "$dest/"
                queue+=("$path")
            fi
        done
    done
}

stage() {
    log "Staging $OUT/$PACKAGE_NAME"
    local stage="$OUT/$PACKAGE_NAME" app
    rm -rf "$stage"
    mkdir -p "$stage"
    cp -r "$BUILD/client/dist/client_app" "$BUILD/client/dist/backend" "$stage/"
    app="$stage/client_app"
    # Qt's plugins that the client loads: the platform, image formats (webp, gif, jpeg, ico), the
    # Media Foundation backend for voice notes, and TLS for an https server.
    local plugin
    for plugin in platforms/qwindows.dll imageformats/qwebp.dll imageformats/qgif.dll imageformats/qjpeg.dll \
        imageformats/qico.dll multimedia/windowsmediaplugin.dll tls/qschannelbackend.dll; do
        install -D -m 0644 "$PREFIX/plugins/$plugin" "$app/$plugin"
    done
    dll_dirs
    # The voice module (tarvik-voice.dll) brings Qt Multimedia, which the program loads with it.
    deploy_dlls "$app" "$app/tarvik-client.exe" "$app"/*.dll "$app"/*/*.dll
    deploy_dlls "$stage/backend" "$stage/backend/backend.exe"
    # The debugging information stays in the build.
    find "$stage" -iname '*.exe' -o -iname '*.dll' | while read -r binary; do
        "$TRIPLE-strip" --strip-unneeded "$binary"
    done
}

# The installer's helper that stops this installation's programs before files change.
build_stopper() {
    "$TRIPLE-g++-posix" -municode -O2 -static -s -Wall -Wextra -o "$BUILD/stop-program.exe" \
        "$HERE/stop-program/StopProgram.cpp"
}

cmake_root() {
    local script="$BUILD/cmake-root.cmake"
    echo 'message("${CMAKE_ROOT}")' >"$script"
    cmake -P "$script" 2>&1
}

pack() {
    local stage="$OUT/$PACKAGE_NAME"
    log "Packing $OUT/$PACKAGE_NAME.zip"
    rm -f "$OUT/$PACKAGE_NAME.zip"
    (cd "$OUT" && zip -q -r -9 "$PACKAGE_NAME.zip" "$PACKAGE_NAME")
    log "Packing the installer $OUT/$PACKAGE_NAME-setup.exe"
    # CMake's own NSIS template, for a per-user install: no administrator rights, the start menu
    # and the uninstall entry of the current user.
    local templates="$BUILD/nsis-template"
    mkdir -p "$templates"
    # A per-user install registers under HKCU: "uninstall before install" looks there, not in HKLM.
    # The template puts a user who is not an administrator under Documents: the user's programs
    # folder is the place for everyone.
    sed -e 's/RequestExecutionLevel admin/RequestExecutionLevel user/' \
        -e 's/SetShellVarContext all/SetShellVarContext current/' \
        -e 's/HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\/HKCU "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\/' \
        -e 's/StrCpy \$INSTDIR "\$DOCUMENTS\\/StrCpy $INSTDIR "@CPACK_NSIS_INSTALL_ROOT@\\/' \
        "$(cmake_root)/Modules/Internal/CPack/NSIS.template.in" \
        >"$templates/NSIS.template.in"
    grep -q 'ReadRegStr \$0 HKCU "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\' "$templates/NSIS.template.in" ||
        { echo "CMake's NSIS template has changed: the earlier installation would not be found" >&2; exit 1; }
    if grep -q -e '\$DOCUMENTS' -e 'HKLM "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall' \
        -e 'SetShellVarContext all' "$templates/NSIS.template.in"; then
        echo "CMake's NSIS template has changed: the installer would not be per user" >&2
        exit 1
    fi
    build_stopper
    sed -e "s|@STAGE@|$stage|g" -e "s|@OUT@|$OUT|g" -e "s|@VERSION@|$VERSION|g" \
        -e "s|@PACKAGE_NAME@|$PACKAGE_NAME|g" -e "s|@TEMPLATES@|$templates|g" \
        -e "s|@ICON@|$BUILD/tarvik-client.ico|g" -e "s|@WORK@|$BUILD/cpack|g" \
        -e "s|@STOPPER@|$BUILD/stop-program.exe|g" \
        "$HERE/CPackConfig.cmake.in" >"$BUILD/CPackConfig.cmake"
    rm -rf "$BUILD/cpack"
    (cd "$BUILD" && cpack --config "$BUILD/CPackConfig.cmake" >/dev/null)
    echo
    ls -l "$OUT/$PACKAGE_NAME.zip" "$OUT/$PACKAGE_NAME-setup.exe" | awk '{printf "   %8.1f MB  %s\n", $5 / 1048576, $9}'
}

# Every program that this script, wine-check.sh and wine-tests.sh call.
TOOLS=(
    apt-get apt-cache dpkg dpkg-query dpkg-source awk sed grep tar xz patch make perl autoreconf sha256sum nice
    cmake ctest cpack ninja g++ x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix
    x86_64-w64-mingw32-objdump x86_64-w64-mingw32-strip x86_64-w64-mingw32-ar makensis npm woff2_decompress
    zip icotool wrestool wine wineserver xvfb-run Xvfb xauth xdpyinfo xprop xdotool xclip tesseract import convert curl
    strings
)
# What a fresh Debian 12 machine would install for the package list, checked against the tools:
# each must come from a listed package (or its dependencies), or from one that every Debian has.
check_packages() {
    local status sim tool path package name missing=()
    status=$(mktemp)
    sim=$(apt-get install -s --no-install-recommends -o Dir::State::status="$status" "${PACKAGES[@]}" 2>&1) ||
        { printf '%s\n' "$sim" >&2; rm -f "$status"; return 1; }
    rm -f "$status"
    local installed
    installed=" $(awk '/^Inst / { print $2 }' <<<"$sim" | tr '\n' ' ') "
    for tool in "${TOOLS[@]}"; do
        # Where Debian's packages put it; a program of the same name elsewhere on the PATH is not one.
        path=
        for name in /usr/bin /bin /usr/sbin /sbin; do
            [ -e "$name/$tool" ] && { path=$name/$tool; break; }
        done
        [ -n "$path" ] || { missing+=("$tool (not on this machine to look up)"); continue; }
        package=
        # dpkg may know the file by another of its names: a link's target, or /bin for /usr/bin.
        for name in "$(readlink -f "$path")" "$path" "${path#/usr}"; do
            package=$(dpkg -S "$name" 2>/dev/null | head -n1 | cut -d: -f1 || true)
            [ -z "$package" ] || break
        done
        if [ -z "$package" ]; then
            missing+=("$tool (no package owns $path)")
        elif [ "$(dpkg-query -W -f='${Essential}' "$package")" = yes ] ||
            [ "$(dpkg-query -W -f='${Priority}' "$package")" = required ] || [[ $installed == *" $package "* ]]; then
            continue
        else
            missing+=("$tool (from $package)")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "A fresh machine would lack: ${missing[*]}" >&2
        return 1
    fi
    echo "A fresh Debian 12 machine gets every tool from the package list (${#TOOLS[@]} tools, $(wc -w <<<"$installed") packages)."
}

# Whether every library of the current recipe is in the cache; says what is missing when not.
LIBRARIES=(sqlite sodium openssl headers gtest boost simdjson qtbase qtshadertools qtmultimedia qtimageformats qcoro)
has_libraries() {
    local library missing=()
    for library in "${LIBRARIES[@]}"; do
        built "$library" || missing+=("$library")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "The Windows library cache $PREFIX lacks: ${missing[*]}" >&2
    return 1
}

main() {
    local what=${1:-all}
    case "$what" in
    check-packages)
        check_packages
        return
        ;;
    has-libraries)
        # Cheap first: no finished library build at all means no cache, without touching apt.
        compgen -G "$CACHE/mingw-*/.built-qcoro" >/dev/null ||
            { echo "There is no Windows library cache in $CACHE." >&2; return 1; }
        ;;
    esac
    install_packages
    enable_deb_src
    versions
    # Builds under way belong to one recipe: one interrupted under another recipe is never resumed.
    WORK="$PREFIX.work"
    case "$what" in
    toolchain) toolchain ;;
    has-libraries) has_libraries ;;
    all | package)
        local started=$SECONDS
        if [ "$what" = package ]; then
            # Never the hour-long library build: only what the cache already holds.
            has_libraries || exit 1
        else
            toolchain
        fi
        build_client
        stage
        pack
        log "Done in $((SECONDS - started)) s"
        ;;
    *)
        echo "usage: $0 [toolchain|package|has-libraries|check-packages]" >&2
        exit 2
        ;;
    esac
}

# On one line, so that an edit of this file while it runs cannot change what runs next.
main "$@"; exit
