# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: GCC 12 on
# the POSIX thread model, which std::thread and std::mutex need). Used by scripts/build-windows;
# by hand: cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# VELTRANO_CROSS_PREFIX: a directory of what the build takes from outside the compiler's own
# tree (GoogleTest and TagLib built with this compiler, and nlohmann_json, which is headers
# only). pkg-config looks there alone, never at the build machine's own libraries.
# Wine runs the programs the build runs itself (test discovery) and the tests, when it is found.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
if(VELTRANO_CROSS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${VELTRANO_CROSS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(VELTRANO_CROSS_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} ${VELTRANO_CROSS_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
endif()
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELTRANO_CROSS_PREFIX)

# One .exe that runs on a Windows machine with nothing else installed: the C++ runtime and
# winpthreads linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VELTRANO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELTRANO_WINE)
    # Wine's drive for the build machine's root, for paths built into the test programs.
    set(VELTRANO_HOST_DRIVE "Z:")
    # Headless and quiet, in a prefix of the build tree's own (made on its first use); no
    # offer to install Mono or Gecko, which no program here needs.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env
        WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        --unset=DISPLAY --unset=WAYLAND_DISPLAY ${VELTRANO_WINE})
endif()
