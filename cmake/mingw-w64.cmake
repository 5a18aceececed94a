# Cross-building the Windows console game with Debian's mingw-w64 (the -posix
# compilers, whose C++ runtime has the standard threads), for x86-64 Windows:
#   cmake --preset windows        (make windows)
# Everything is linked statically, so morvel.exe imports only the system's DLLs. The
# stack is 8 MiB as on Linux, not Windows' 1 MiB.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVEL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVEL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVEL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVEL_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVEL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--stack,8388608")

# Test programs run under wine (scripts/wine-tests sets up its prefix and server).
find_program(MORVEL_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(MORVEL_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MORVEL_WINE64})
endif()
