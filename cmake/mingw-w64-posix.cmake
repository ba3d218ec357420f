# Cross build for 64-bit Windows with Debian's MinGW-w64 (POSIX threads, so that std::mutex
# and std::thread work), statically linked so that the programs need no MinGW DLLs beside
# them. Programs and tests run under Wine when it is installed.
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake \
#         -DTOVO_ENGINE_ONLY=ON
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOVO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test discovery and the tests themselves run the .exe files through Wine.
find_program(TOVO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TOVO_WINE)
    find_program(TOVO_WINE NAMES wine64 wine)
endif()
if(TOVO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVO_WINE})
endif()
