#!/usr/bin/env bash
# Builds the Windows package of Tarvik Client on a Debian 12 machine, with mingw-w64.
#
#   packaging/windows/build.sh            the libraries (once), the client, the zip and the installer
#   packaging/windows/build.sh toolchain  only the Windows builds of Qt and the other libraries
#
# Qt, QCoro, SQLite, libsodium, OpenSSL's libcrypto and GoogleTest are cross-built from Debian's own
# source packages into a cache outside the work tree, one folder per set of source versions, and
# reused when present. TARVIK_WINDOWS_CACHE moves the cache (default ~/.cache/tarvik-windows).
# The package lands in dist-windows/ of the checkout.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CACHE=${TARVIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-windows}
SRC="$CACHE/src"
TRIPLE=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}
# Raised with every change to how the libraries are built, so that a changed recipe builds afresh.
RECIPE=1
# The next Debian release's source suite: QCoro 0.8 is not in bookworm's source archive.
NEXT_SUITE=trixie

PACKAGES=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
    nsis wine64 wine dpkg-dev cmake ninja-build pkg-config xz-utils patch make perl tcl
    autoconf automake libtool
    qt6-base-dev qt6-svg-dev qt6-multimedia-dev qt6-shadertools-dev qt6-shader-baker
    qt6-image-formats-plugins qcoro-qt6-dev libgtest-dev nlohmann-json3-dev libcpp-httplib-dev
    libsqlite3-dev libsodium-dev libssl-dev npm woff2 zip icoutils
    xvfb xauth imagemagick fonts-liberation fonts-dejavu-core
    xdotool tesseract-ocr xclip curl libx11-dev
)

log() { printf '\033[1m== %s\033[0m\n' "$*"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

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
# plus the next release's source suite, in a file of their own.
DEB_SRC_LIST=/etc/apt/sources.list.d/tarvik-deb-src.sources
enable_deb_src() {
    if [ -f "$DEB_SRC_LIST" ]; then return 0; fi
    local tmp
    tmp=$(mktemp)
    {
        # deb822 files
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            awk -v next_suite="$NEXT_SUITE" '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && uris ~ /debian/) {
                        printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n", uris, suites, comps
                        if (signed != "") printf "Signed-By: %s\n", signed
                        print ""
                        if (uris ~ /debian\/?$/ && !done_next) {
                            printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", uris, next_suite
                            if (signed != "") printf "Signed-By: %s\n", signed
                            print ""
                            done_next = 1
                        }
                    }
                    types = uris = suites = comps = signed = ""
                }
                /^[[:space:]]*#/ { next }
                /^[[:space:]]*$/ { flush(); next }
                { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ /, ""); val = $0 }
                key == "Types" { types = val } key == "URIs" { uris = val } key == "Suites" { suites = val }
                key == "Components" { comps = val } key == "Signed-By" { signed = val }
                END { flush() }' "$f"
        done
        # one-line files
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            awk '$1 == "deb" && $0 ~ /debian/ {
                    line = $0; sub(/^deb /, "", line)
                    split(line, w, " ")
                    printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", w[1], w[2]
                    for (i = 3; i <= length(w); i++) printf " %s", w[i]
                    print "\n"
                }' "$f" | sed '/^\[/d'
        done
    } >"$tmp"
    if ! grep -q '^Types: deb-src' "$tmp"; then
        echo "No Debian archive entry found in this machine's apt sources; add a deb-src entry by hand." >&2
        exit 1
    fi
    log "Enabling Debian's source archive for apt-get source: writing $DEB_SRC_LIST"
    echo "   (a copy of this machine's Debian entries as deb-src, plus the $NEXT_SUITE source suite for QCoro)"
    as_root install -m 0644 "$tmp" "$DEB_SRC_LIST"
    rm -f "$tmp"
    as_root apt-get update -qq
}

# The source version of an installed package, so the Windows build matches the host's tools.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# Source versions of a package in the given suites (a regular expression), newest first.
suite_versions() {
    apt-cache madison "$1" | awk -F'|' -v suites="$2" '
        $3 ~ /Sources/ { split($3, w, " "); split(w[2], s, "/"); if (s[1] ~ "^(" suites ")$") { gsub(/ /, "", $2); print $2 } }' |
        sort -u | sort_versions
}
sort_versions() {
    local sorted=() v i
    while read -r v; do
        [ -n "$v" ] || continue
        # Insertion by Debian's own comparison, newest first.
        for ((i = 0; i < ${#sorted[@]}; i++)); do
            dpkg --compare-versions "$v" gt "${sorted[i]}" && break
        done
        sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
    done
    [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Downloads a source package into the cache once. The archive may lack some of a package's files
# (its .dsc or Debian's diff); the upstream tarball is what must be there.
download_source() {
    local pkg=$1 version=$2 dl="$SRC/dl/$1/$2"
    if ls "$dl"/*.orig.tar.* >/dev/null 2>&1 || ls "$dl"/*.tar.* >/dev/null 2>&1; then return 0; fi
    mkdir -p "$dl"
    (cd "$dl" && apt-get source -qq --download-only "$pkg=$version" >/dev/null 2>&1) || true
    local upstream=${version%-*}
    upstream=${upstream#*:}
    ls "$dl"/*"_$upstream".orig.tar.* >/dev/null 2>&1 || ls "$dl"/*"_$upstream".tar.* >/dev/null 2>&1
}

# The newest version of a package in the given suites whose source can be had.
pick_version() {
    local pkg=$1 suites=$2 v
    for v in $(suite_versions "$pkg" "$suites"); do
        if download_source "$pkg" "$v"; then
            echo "$v"
            return 0
        fi
    done
    echo "No version of the source package $pkg can be downloaded from the suites $suites." >&2
    return 1
}

versions() {
    local stable="bookworm|bookworm-updates|bookworm-security"
    # Qt for Windows must be the host's Qt version: the host's tools (moc, rcc, uic) build it.
    QT_VERSION=$(source_version qt6-base-dev)
    SHADERTOOLS_VERSION=$(source_version qt6-shadertools-dev)
    MULTIMEDIA_VERSION=$(source_version qt6-multimedia-dev)
    IMAGEFORMATS_VERSION=$(source_version qt6-image-formats-plugins)
    QCORO_VERSION=$(pick_version qcoro "$NEXT_SUITE")
    SQLITE_VERSION=$(pick_version sqlite3 "$stable")
    SODIUM_VERSION=$(pick_version libsodium "$stable")
    OPENSSL_VERSION=$(pick_version openssl "$stable")
    HTTPLIB_VERSION=$(pick_version cpp-httplib "$stable")
    JSON_VERSION=$(pick_version nlohmann-json3 "$stable")
    GTEST_VERSION=$(source_version libgtest-dev)
    local key
    key=$(printf '%s\n' "$RECIPE" "$QT_VERSION" "$SHADERTOOLS_VERSION" "$MULTIMEDIA_VERSION" \
        "$IMAGEFORMATS_VERSION" "$QCORO_VERSION" "$SQLITE_VERSION" "$SODIUM_VERSION" "$OPENSSL_VERSION" \
        "$HTTPLIB_VERSION" "$JSON_VERSION" "$GTEST_VERSION" \
        "$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)" | sha256sum | cut -c1-12)
    PREFIX="$CACHE/mingw-${QT_VERSION%%+*}-$key"
    WORK="$CACHE/work"
    export TARVIK_WINDOWS_PREFIX="$PREFIX"
    echo "Sources: qtbase $QT_VERSION, qtshadertools $SHADERTOOLS_VERSION, qtmultimedia $MULTIMEDIA_VERSION,"
    echo "  qtimageformats $IMAGEFORMATS_VERSION, qcoro $QCORO_VERSION, sqlite3 $SQLITE_VERSION,"
    echo "  libsodium $SODIUM_VERSION, openssl $OPENSSL_VERSION, cpp-httplib $HTTPLIB_VERSION,"
    echo "  nlohmann-json3 $JSON_VERSION, googletest $GTEST_VERSION (from /usr/src/googletest)"
}

# Unpacks a downloaded source package once, with Debian's patches where the archive has them;
# prints its folder.
fetch_source() {
    local pkg=$1 version=$2 dir="$SRC/$1-$2" dl="$SRC/dl/$1/$2"
    if [ ! -f "$dir/.unpacked" ]; then
        download_source "$pkg" "$version" || { echo "The source of $pkg $version cannot be downloaded." >&2; exit 1; }
        rm -rf "$dir"
        local dsc
        dsc=$(ls "$dl"/*.dsc 2>/dev/null | head -n1 || true)
        if [ -z "$dsc" ] || ! dpkg-source --no-check -x "$dsc" "$dir" >/dev/null 2>&1; then
            # Without its .dsc or its diff: the upstream tarball, then Debian's patches if present.
            rm -rf "$dir"
            mkdir -p "$dir"
            local orig
            orig=$(ls "$dl"/*.orig.tar.* 2>/dev/null | grep -v -- '-[a-z]*\.tar\.' | grep -v '\.asc$' | head -n1)
            tar -xf "$orig" -C "$dir" --strip-components=1
            local debian
            debian=$(ls "$dl"/*.debian.tar.* 2>/dev/null | head -n1 || true)
            if [ -n "$debian" ]; then
                tar -xf "$debian" -C "$dir"
                if [ -f "$dir/debian/patches/series" ]; then
                    local patch
                    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$dir/debian/patches/series" | while read -r patch _; do
                        patch -d "$dir" -p1 -s -N <"$dir/debian/patches/$patch" >/dev/null
                    done
                fi
            else
                echo "   (the archive has no Debian diff for $pkg $version: building the upstream source as it is)" >&2
            fi
        fi
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

stamp() { echo "$PREFIX/.built-$1"; }
built() { [ -f "$(stamp "$1")" ]; }
mark_built() { touch "$(stamp "$1")"; }

TOOLCHAIN_FILE="$HERE/mingw-toolchain.cmake"
HOST_QT=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

cmake_cross() {
    # Low priority: the build shares the machine with other work.
    nice -n 10 cmake "$@"
}

build_qt_module() {
    local name=$1 src=$2
    shift 2
    # A build interrupted earlier goes on where it stopped.
    local build="$WORK/$name"
    cmake_cross -S "$src" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" -DTARVIK_WINDOWS_PREFIX="$PREFIX" \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${HOST_QT[@]}" "$@"
    cmake_cross --build "$build" --parallel "$JOBS"
    cmake_cross --install "$build"
    rm -rf "$build"
}

build_qtbase() {
    built qtbase && return 0
    log "qtbase $QT_VERSION for Windows (the longest step: about an hour on two cores)"
    local src
    src=$(fetch_source qt6-base "$QT_VERSION")
    build_qt_module qtbase "$src" \
        -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_openssl=OFF -DFEATURE_pkg_config=OFF
    mark_built qtbase
}

build_qtshadertools() {
    built qtshadertools && return 0
    log "qtshadertools $SHADERTOOLS_VERSION for Windows"
    local src
    src=$(fetch_source qt6-shadertools "$SHADERTOOLS_VERSION")
    build_qt_module qtshadertools "$src"
    mark_built qtshadertools
}

# Windows headers and one Qt header, named in the letter case that qtmultimedia's sources use.
make_header_aliases() {
    local src=$1 dir=$2
    mkdir -p "$dir"
    local name lower
    grep -rhoE '#include[[:space:]]*[<"][A-Za-z0-9_]+\.h[>"]' "$src/src" | sed -E 's/.*[<"](.*)[>"]/\1/' | sort -u |
        while read -r name; do
            lower=${name,,}
            if [ "$name" != "$lower" ] && [ ! -e "/usr/$TRIPLE/include/$name" ] &&
                [ -e "/usr/$TRIPLE/include/$lower" ]; then
                echo "#include <$lower>" >"$dir/$name"
            fi
        done
    # A Qt header included by its class name.
    echo '#include <QtCore/qurl.h>' >"$dir/QUrl.h"
}

build_qtmultimedia() {
    built qtmultimedia && return 0
    log "qtmultimedia $MULTIMEDIA_VERSION for Windows (Windows Media Foundation backend)"
    local src aliases="$WORK/multimedia-aliases" lib="/usr/$TRIPLE/lib"
    src=$(fetch_source qt6-multimedia "$MULTIMEDIA_VERSION")
    make_header_aliases "$src" "$aliases"
    # FindWMF looks for the libraries by their capitalised names, which a case-sensitive file system
    # does not find; without them the backend is left out silently.
    build_qt_module qtmultimedia "$src" \
        -DCMAKE_CXX_FLAGS="-I$aliases" \
        -DWMF_STRMIIDS_LIBRARY="$lib/libstrmiids.a" -DWMF_AMSTRMID_LIBRARY="$lib/libamstrmid.a" \
        -DWMF_DMOGUIDS_LIBRARY="$lib/libdmoguids.a" -DWMF_UUID_LIBRARY="$lib/libuuid.a" \
        -DWMF_MSDMO_LIBRARY="$lib/libmsdmo.a" -DWMF_OLE32_LIBRARY="$lib/libole32.a" \
        -DWMF_OLEAUT32_LIBRARY="$lib/liboleaut32.a" -DWMF_MF_LIBRARY="$lib/libmf.a" \
        -DWMF_MFUUID_LIBRARY="$lib/libmfuuid.a" -DWMF_MFPLAT_LIBRARY="$lib/libmfplat.a" \
        -DWMF_MFCORE_LIBRARY="$lib/libmfcore.a" -DWMF_PROPSYS_LIBRARY="$lib/libpropsys.a" \
        -DFEATURE_spatialaudio=OFF
    if [ ! -f "$PREFIX/plugins/multimedia/windowsmediaplugin.dll" ]; then
        echo "qtmultimedia built without its Windows Media Foundation backend (windowsmediaplugin.dll)" >&2
        exit 1
    fi
    mark_built qtmultimedia
}

build_qtimageformats() {
    built qtimageformats && return 0
    log "qtimageformats $IMAGEFORMATS_VERSION for Windows (webp)"
    local src
    src=$(fetch_source qt6-imageformats "$IMAGEFORMATS_VERSION")
    build_qt_module qtimageformats "$src" -DFEATURE_system_webp=OFF
    if [ ! -f "$PREFIX/plugins/imageformats/qwebp.dll" ]; then
        echo "qtimageformats built without its webp plugin" >&2
        exit 1
    fi
    mark_built qtimageformats
}

# Plain cross compilers for the libraries built with their own build systems.
cross_env() {
    export CC="$TRIPLE-gcc-posix" CXX="$TRIPLE-g++-posix" AR="$TRIPLE-ar" RANLIB="$TRIPLE-ranlib"
    export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=
}

build_sqlite() {
    built sqlite && return 0
    log "SQLite $SQLITE_VERSION for Windows"
    local src build="$WORK/sqlite"
    src=$(fetch_source sqlite3 "$SQLITE_VERSION")
    rm -rf "$build"
    mkdir -p "$build"
    # The amalgamation is generated with host tools, then compiled for Windows.
    (cd "$build" && "$src/configure" --disable-tcl --disable-readline >/dev/null && nice -n 10 make -s sqlite3.c >/dev/null)
    (cd "$build" && nice -n 10 "$TRIPLE-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -c sqlite3.c -o sqlite3.o &&
        "$TRIPLE-ar" rcs libsqlite3.a sqlite3.o)
    install -D -m 0644 "$build/libsqlite3.a" "$PREFIX/lib/libsqlite3.a"
    install -D -m 0644 "$build/sqlite3.h" "$PREFIX/include/sqlite3.h"
    install -D -m 0644 "$build/sqlite3ext.h" "$PREFIX/include/sqlite3ext.h"
    rm -rf "$build"
    mark_built sqlite
}

build_sodium() {
    built sodium && return 0
    log "libsodium $SODIUM_VERSION for Windows"
    local src build="$WORK/sodium"
    src=$(fetch_source libsodium "$SODIUM_VERSION")
    # Debian's tarball is the git tree: no configure script yet.
    [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
    rm -rf "$build"
    mkdir -p "$build"
    (cd "$build" && cross_env && "$src/configure" --host="$TRIPLE" --prefix="$PREFIX" --disable-shared \
        --enable-static --disable-dependency-tracking >/dev/null &&
        nice -n 10 make -s -j"$JOBS" >/dev/null && make -s install >/dev/null)
    rm -rf "$build"
    mark_built sodium
}

build_openssl() {
    built openssl && return 0
    log "OpenSSL $OPENSSL_VERSION (libcrypto) for Windows"
    local src build="$WORK/openssl"
    src=$(fetch_source openssl "$OPENSSL_VERSION")
    rm -rf "$build"
    mkdir -p "$build"
    # Only libcrypto is used (HMAC for the authenticator codes); static, so backend.exe stands alone.
    (cd "$build" && "$src/Configure" mingw64 --cross-compile-prefix="$TRIPLE-" --prefix="$PREFIX" \
        --libdir=lib no-shared no-tests no-engine no-module >/dev/null &&
        nice -n 10 make -s -j"$JOBS" build_libs >/dev/null && make -s install_dev >/dev/null)
    rm -rf "$build"
    mark_built openssl
}

# Header-only libraries, installed with their own CMake packages.
build_headers() {
    built headers && return 0
    log "cpp-httplib $HTTPLIB_VERSION and nlohmann-json3 $JSON_VERSION headers for Windows"
    local src
    src=$(fetch_source cpp-httplib "$HTTPLIB_VERSION")
    cmake_cross -S "$src" -B "$WORK/httplib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
        -DTARVIK_WINDOWS_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DHTTPLIB_USE_OPENSSL_IF_AVAILABLE=OFF -DHTTPLIB_USE_ZLIB_IF_AVAILABLE=OFF \
        -DHTTPLIB_USE_BROTLI_IF_AVAILABLE=OFF -DHTTPLIB_COMPILE=OFF >/dev/null
    cmake_cross --install "$WORK/httplib" >/dev/null
    src=$(fetch_source nlohmann-json3 "$JSON_VERSION")
    cmake_cross -S "$src" -B "$WORK/json" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
        -DTARVIK_WINDOWS_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DJSON_BuildTests=OFF >/dev/null
    cmake_cross --install "$WORK/json" >/dev/null
    rm -rf "$WORK/httplib" "$WORK/json"
    mark_built headers
}

build_gtest() {
    built gtest && return 0
    log "GoogleTest $GTEST_VERSION for Windows (Debian's /usr/src/googletest)"
    cmake_cross -S /usr/src/googletest -B "$WORK/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
        -DTARVIK_WINDOWS_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -Dgtest_disable_pthreads=OFF >/dev/null
    cmake_cross --build "$WORK/gtest" --parallel "$JOBS" >/dev/null
    cmake_cross --install "$WORK/gtest" >/dev/null
    rm -rf "$WORK/gtest"
    mark_built gtest
}

build_qcoro() {
    built qcoro && return 0
    log "QCoro $QCORO_VERSION for Windows"
    local src
    src=$(fetch_source qcoro "$QCORO_VERSION")
    cmake_cross -S "$src" -B "$WORK/qcoro" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
        -DTARVIK_WINDOWS_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        "${HOST_QT[@]}" -DUSE_QT_VERSION=6 -DQCORO_BUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTQUICK=OFF \
        -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTTEST=OFF >/dev/null
    cmake_cross --build "$WORK/qcoro" --parallel "$JOBS" >/dev/null
    cmake_cross --install "$WORK/qcoro" >/dev/null
    rm -rf "$WORK/qcoro"
    mark_built qcoro
}

toolchain() {
    mkdir -p "$CACHE" "$SRC" "$WORK" "$PREFIX"
    log "Windows libraries in $PREFIX"
    local started=$SECONDS
    build_sqlite
    build_sodium
    build_openssl
    build_headers
    build_gtest
    build_qtbase
    build_qtshadertools
    build_qtmultimedia
    build_qtimageformats
    build_qcoro
    log "Windows libraries ready ($((SECONDS - started)) s)"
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
    local tool="$BUILD/host-tools" out="$BUILD/renderings"
    cmake -S "$HERE/render-icons" -B "$tool" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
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
    cmake -S "$ROOT" -B "$BUILD/client" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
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
    deploy_dlls "$app" "$app/tarvik-client.exe" "$app"/*/*.dll
    deploy_dlls "$stage/backend" "$stage/backend/backend.exe"
    # The debugging information stays in the build.
    find "$stage" -iname '*.exe' -o -iname '*.dll' | while read -r binary; do
        "$TRIPLE-strip" --strip-unneeded "$binary"
    done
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
    sed -e 's/RequestExecutionLevel admin/RequestExecutionLevel user/' \
        -e 's/SetShellVarContext all/SetShellVarContext current/' \
        "$(cmake_root)/Modules/Internal/CPack/NSIS.template.in" \
        >"$templates/NSIS.template.in"
    sed -e "s|@STAGE@|$stage|g" -e "s|@OUT@|$OUT|g" -e "s|@VERSION@|$VERSION|g" \
        -e "s|@PACKAGE_NAME@|$PACKAGE_NAME|g" -e "s|@TEMPLATES@|$templates|g" \
        -e "s|@ICON@|$BUILD/tarvik-client.ico|g" -e "s|@WORK@|$BUILD/cpack|g" \
        "$HERE/CPackConfig.cmake.in" >"$BUILD/CPackConfig.cmake"
    rm -rf "$BUILD/cpack"
    (cd "$BUILD" && cpack --config "$BUILD/CPackConfig.cmake" >/dev/null)
    echo
    ls -l "$OUT/$PACKAGE_NAME.zip" "$OUT/$PACKAGE_NAME-setup.exe" | awk '{printf "   %8.1f MB  %s\n", $5 / 1048576, $9}'
}

main() {
    local what=${1:-all}
    install_packages
    enable_deb_src
    versions
    case "$what" in
    toolchain) toolchain ;;
    all)
        local started=$SECONDS
        toolchain
        build_client
        stage
        pack
        log "Done in $((SECONDS - started)) s"
        ;;
    *)
        echo "usage: $0 [toolchain]" >&2
        exit 2
        ;;
    esac
}

# On one line, so that an edit of this file while it runs cannot change what runs next.
main "$@"; exit
