# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads, so
# std::thread works). Programs are linked statically: the .exe files need no
# DLL of the compiler beside them, under wine or on a Windows machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VARDO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VARDO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VARDO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VARDO_MINGW_PREFIX}-windres)
set(CMAKE_AR ${VARDO_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VARDO_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VARDO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine, in the project's prefix with its settings
# (scripts/build-windows.sh makes the prefix).
find_program(VARDO_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
