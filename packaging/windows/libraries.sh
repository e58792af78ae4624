# The Windows builds of Qt and the other libraries: sourced by build.sh.
#
# Everything here is the recipe of the library cache. The cache folder's name is a hash of this
# file, the toolchain file, the mingw-w64 packages' versions and the source versions, so a changed
# recipe builds afresh and an unchanged one is reused. Needs HERE, CACHE, log and as_root.

SRC="$CACHE/src"
WORK="$CACHE/work"
TRIPLE=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}
# The next Debian release's source suite: QCoro 0.8 is not in bookworm's source archive.
NEXT_SUITE=trixie
MINGW_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)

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

# Downloads a source package into the cache once. apt checks every file it fetches against the
# hashes in the archive's signed index, and leaves a file that fails as ….FAILED: such a file is
# deleted and never built. The archive may lack a package's .dsc: apt's error is shown, and the
# checked upstream tarball and Debian's diff are used without it.
download_source() {
    local pkg=$1 version=$2 dl="$SRC/dl/$1/$2"
    [ -f "$dl/.complete" ] && return 0
    rm -rf "$dl"
    mkdir -p "$dl"
    local out status=0
    out=$(cd "$dl" && apt-get source -q --download-only "$pkg=$version" 2>&1) || status=$?
    if [ $status -ne 0 ]; then
        echo "apt-get source $pkg=$version reported:" >&2
        printf '%s\n' "$out" | grep -E '^(E|W|Err):' | sed 's/^/   /' >&2
    fi
    if compgen -G "$dl/*.FAILED" >/dev/null; then
        echo "   files of $pkg $version failed their hash check; none of it is used." >&2
        rm -rf "$dl"
        return 1
    fi
    local upstream=${version%-*}
    upstream=${upstream#*:}
    if ! compgen -G "$dl/*_$upstream.orig.tar.*" >/dev/null && ! compgen -G "$dl/*_$upstream.tar.*" >/dev/null; then
        rm -rf "$dl"
        return 1
    fi
    touch "$dl/.complete"
}

# The newest version of a package in the given suites whose source can be had. A version that
# fails says why before the next one is tried.
pick_version() {
    local pkg=$1 suites=$2 v
    for v in $(suite_versions "$pkg" "$suites"); do
        if download_source "$pkg" "$v"; then
            echo "$v"
            return 0
        fi
        echo "   (trying an older version of $pkg)" >&2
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
    SIMDJSON_VERSION=$(pick_version simdjson "$stable")
    GTEST_VERSION=$(source_version libgtest-dev)
    BOOST_VERSION=$(source_version libboost1.81-dev)
    local key p
    key=$({
        cat "$HERE/libraries.sh" "$HERE/mingw-toolchain.cmake"
        for p in "${MINGW_PACKAGES[@]}"; do dpkg-query -W -f='${Package} ${Version}\n' "$p"; done
        printf '%s\n' "$QT_VERSION" "$SHADERTOOLS_VERSION" "$MULTIMEDIA_VERSION" "$IMAGEFORMATS_VERSION" \
            "$QCORO_VERSION" "$SQLITE_VERSION" "$SODIUM_VERSION" "$OPENSSL_VERSION" "$HTTPLIB_VERSION" \
            "$JSON_VERSION" "$SIMDJSON_VERSION" "$GTEST_VERSION" "$BOOST_VERSION"
    } | sha256sum | cut -c1-12)
    PREFIX="$CACHE/mingw-${QT_VERSION%%+*}-$key"
    export TARVIK_WINDOWS_PREFIX="$PREFIX"
    echo "Sources: qtbase $QT_VERSION, qtshadertools $SHADERTOOLS_VERSION, qtmultimedia $MULTIMEDIA_VERSION,"
    echo "  qtimageformats $IMAGEFORMATS_VERSION, qcoro $QCORO_VERSION, sqlite3 $SQLITE_VERSION,"
    echo "  libsodium $SODIUM_VERSION, openssl $OPENSSL_VERSION, cpp-httplib $HTTPLIB_VERSION,"
    echo "  nlohmann-json3 $JSON_VERSION, simdjson $SIMDJSON_VERSION,"
    echo "  googletest $GTEST_VERSION (from /usr/src/googletest),"
    echo "  boost $BOOST_VERSION (headers, from /usr/include/boost)"
}

# Unpacks a downloaded source package once, with Debian's patches; prints its folder. With its
# .dsc, dpkg-source unpacks it and checks every file against the .dsc's hashes.
fetch_source() {
    local pkg=$1 version=$2 dir="$SRC/$1-$2" dl="$SRC/dl/$1/$2"
    if [ ! -f "$dir/.unpacked" ]; then
        download_source "$pkg" "$version" || { echo "The source of $pkg $version cannot be downloaded." >&2; exit 1; }
        rm -rf "$dir"
        local dsc out
        dsc=$(compgen -G "$dl/*.dsc" | head -n1 || true)
        if [ -n "$dsc" ]; then
            if ! out=$(dpkg-source -x "$dsc" "$dir" 2>&1); then
                echo "dpkg-source could not unpack $dsc:" >&2
                printf '%s\n' "$out" | sed 's/^/   /' >&2
                rm -rf "$dir"
                exit 1
            fi
        else
            echo "   (no .dsc for $pkg $version: unpacking the tarballs that apt checked)" >&2
            mkdir -p "$dir"
            local orig debian patch
            orig=$(compgen -G "$dl/*.orig.tar.*" | grep -v -- '-[a-z]*\.tar\.' | grep -v '\.asc$' | head -n1 ||
                compgen -G "$dl/*.tar.*" | head -n1)
            tar -xf "$orig" -C "$dir" --strip-components=1
            debian=$(compgen -G "$dl/*.debian.tar.*" | head -n1 || true)
            if [ -n "$debian" ]; then
                tar -xf "$debian" -C "$dir"
                if [ -f "$dir/debian/patches/series" ]; then
                    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$dir/debian/patches/series" | while read -r patch _; do
                        patch -d "$dir" -p1 -s -N <"$dir/debian/patches/$patch" >&2
                    done
                fi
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

# simdjson, which reads the chat reply: a static library, as it is small.
build_simdjson() {
    built simdjson && return 0
    log "simdjson $SIMDJSON_VERSION for Windows"
    local src
    src=$(fetch_source simdjson "$SIMDJSON_VERSION")
    cmake_cross -S "$src" -B "$WORK/simdjson" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
        -DTARVIK_WINDOWS_PREFIX="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=OFF >/dev/null
    cmake_cross --build "$WORK/simdjson" --parallel "$JOBS" >/dev/null
    cmake_cross --install "$WORK/simdjson" >/dev/null
    rm -rf "$WORK/simdjson"
    mark_built simdjson
}

# Boost's headers (Asio and Beast, for the backend) are the same for every system: the host's own.
build_boost_headers() {
    built boost && return 0
    log "Boost $BOOST_VERSION headers for Windows (the host's /usr/include/boost)"
    rm -rf "$PREFIX/include/boost"
    mkdir -p "$PREFIX/include"
    cp -r /usr/include/boost "$PREFIX/include/boost"
    mark_built boost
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
    build_boost_headers
    build_simdjson
    build_qtbase
    build_qtshadertools
    build_qtmultimedia
    build_qtimageformats
    build_qcoro
    log "Windows libraries ready ($((SECONDS - started)) s)"
}

