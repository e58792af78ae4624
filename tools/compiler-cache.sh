# shellcheck shell=bash
# Sourced by ./tarvik and the Windows build. With ccache on the machine, compiles go through it, so a
# build reuses what an earlier one compiled, also from another clone: CI builds a fresh clone each
# time. COMPILER_CACHE holds the CMake arguments; without ccache they clear a launcher set before.
# $1: the checkout's root.
COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
if command -v ccache >/dev/null 2>&1; then
    COMPILER_CACHE=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths inside the checkout are hashed relative to it.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$1}
    # Qt's test module gives every test its absolute build and source folders; they only serve
    # QFINDTESTDATA, which nothing here uses.
    export CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"
    # A clone's folder is part of the debug information only: CI may reuse an object whose
    # debug information names an earlier clone.
    if [ "${CI:-}" = true ]; then export CCACHE_NOHASHDIR=1; fi
fi
