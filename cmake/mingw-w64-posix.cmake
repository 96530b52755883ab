# Cross build for 64-bit Windows with Debian's mingw-w64, posix thread model
# (x86_64-w64-mingw32-g++-posix: the win32 model has no std::thread).  The runtime is linked
# statically, so each .exe needs only the system's DLLs; programs and tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOVRIN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOVRIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOVRIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KOVRIN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KOVRIN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(KOVRIN_WINE NAMES wine64 wine)
if(KOVRIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVRIN_WINE})
endif()
