# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the posix thread model, which
# std::thread and Qt need). Used by scripts/windows for the toolchain's Qt and for the programs.
#
# VIDLET_WINDOWS_PREFIX: the folder the toolchain was installed into (Qt in qt/, ffmpeg.exe in
# bin/); CMake searches its libraries and packages there and nowhere on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

# try_compile() reads this file again in a project of its own: hand it the prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VIDLET_WINDOWS_PREFIX)
if(NOT VIDLET_WINDOWS_PREFIX AND DEFINED ENV{VIDLET_WINDOWS_PREFIX})
    set(VIDLET_WINDOWS_PREFIX "$ENV{VIDLET_WINDOWS_PREFIX}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(VIDLET_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${VIDLET_WINDOWS_PREFIX}/qt" "${VIDLET_WINDOWS_PREFIX}")
    # The host's Qt tools (moc, rcc, uic) of the same version as the cross-built Qt.
    if(NOT QT_HOST_PATH)
        set(QT_HOST_PATH /usr)
    endif()
    if(NOT QT_HOST_PATH_CMAKE_DIR)
        set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
    endif()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
