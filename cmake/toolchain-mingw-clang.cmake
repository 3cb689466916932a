# Cross-compiles for 64-bit Windows with clang and lld against the mingw-w64 headers, CRT and
# GCC's posix-thread target libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KESTRUNE_TARGET_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${KESTRUNE_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KESTRUNE_TARGET_TRIPLE})
find_program(CMAKE_RC_COMPILER NAMES llvm-rc-14 llvm-rc)
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# clang finds the mingw headers and CRT itself, but not GCC's libstdc++ headers and libraries.
execute_process(COMMAND ${KESTRUNE_TARGET_TRIPLE}-gcc-posix -print-libgcc-file-name
                OUTPUT_VARIABLE _libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(KESTRUNE_GCC_TARGET_DIR "${_libgcc}" DIRECTORY)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${KESTRUNE_GCC_TARGET_DIR}/include/c++
    ${KESTRUNE_GCC_TARGET_DIR}/include/c++/${KESTRUNE_TARGET_TRIPLE}
    ${KESTRUNE_GCC_TARGET_DIR}/include/c++/backward)

# lld writes a PDB beside every executable (an empty --pdb= names it after the output).
# -static spares shipping the GCC runtime DLLs; -pthread puts -lpthread where libstdc++ needs it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -L${KESTRUNE_GCC_TARGET_DIR} -static -pthread -Wl,--pdb=")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -L${KESTRUNE_GCC_TARGET_DIR} -static -pthread -Wl,--pdb=")
