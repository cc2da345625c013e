# Cross build for 64-bit Windows with Debian's mingw-w64 (win32 thread model).
#   cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
# Test programs run under wine (ctest goes through CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VE_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VE_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${VE_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${VE_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VE_WINE NAMES wine PATHS /usr/lib/wine /usr/bin)
if(VE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VE_WINE})
endif()
