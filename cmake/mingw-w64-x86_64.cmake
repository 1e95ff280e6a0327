# Cross-builds the Windows programs with MinGW-w64 (the posix-threads variant:
# the win32 one has no std::thread) and runs what the build runs, the tests
# included, through Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# M_PI and its kin, which glibc declares whenever g++ compiles and MinGW's
# math.h only when asked.
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

# Statically linked: the programs need nothing beyond the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine launcher warns about a missing 32-bit Wine on every start;
# the 64-bit loader itself does not.
find_program(KIRUNE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT KIRUNE_WINE)
  find_program(KIRUNE_WINE NAMES wine64 wine REQUIRED)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${KIRUNE_WINE})
