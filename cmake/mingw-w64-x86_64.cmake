# Cross-building despacer.exe for 64-bit Windows with Debian's mingw-w64,
# in its -posix thread flavour (the win32 one lacks std::atomic waits and
# the std::mutex that GoogleTest needs). Everything is linked statically,
# so the program needs nothing beyond what Windows itself carries.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The tests run under wine through CTest's cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DESPACER_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DESPACER_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DESPACER_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${DESPACER_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DESPACER_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(DESPACER_WINE NAMES wine wine64)
if(DESPACER_WINE)
  # Through a script that starts again a wine that ended before the
  # program was reached (scripts/wine-start).
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-start ${DESPACER_WINE})
endif()
