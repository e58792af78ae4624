# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix thread model, for std::thread).
# TARVIK_WINDOWS_PREFIX is the folder that holds the Windows builds of Qt and the other libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

if(NOT TARVIK_WINDOWS_PREFIX AND DEFINED ENV{TARVIK_WINDOWS_PREFIX})
    set(TARVIK_WINDOWS_PREFIX "$ENV{TARVIK_WINDOWS_PREFIX}")
endif()
# Try-compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVIK_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(TARVIK_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${TARVIK_WINDOWS_PREFIX}")
    list(APPEND CMAKE_PREFIX_PATH "${TARVIK_WINDOWS_PREFIX}")
endif()
# Programs come from the host; headers, libraries and packages from the target only. Qt finds its
# host tools through QT_HOST_PATH, outside these roots.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's .pc files describe Linux libraries.
set(ENV{PKG_CONFIG_LIBDIR} "${TARVIK_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
