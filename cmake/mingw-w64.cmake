# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant, which
# std::thread needs). scripts/build-windows passes CW_WINDOWS_PREFIX: the folder its static
# dependencies were installed into. The tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CW_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${CW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${CW_MINGW}-windres)
set(CMAKE_AR ${CW_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CW_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${CW_MINGW} ${CW_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime goes into the programs, so that a program runs without DLLs next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Debian's wine64 package puts the loader outside PATH.
find_program(CW_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(CW_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CW_WINE64})
endif()
