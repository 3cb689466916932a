# Third-party code: sources unpacked by scripts/setup.sh into external/, built with our toolchain.
set(KESTRUNE_EXTERNAL_DIR ${CMAKE_SOURCE_DIR}/external)
foreach(dep zydis zycore imgui)
  if(NOT EXISTS ${KESTRUNE_EXTERNAL_DIR}/${dep}/.unpacked)
    message(FATAL_ERROR "external/${dep} is missing: run scripts/setup.sh first")
  endif()
endforeach()

# Zydis with Zycore: decoder and formatter only, as a static library.
set(ZYAN_ZYCORE_PATH ${KESTRUNE_EXTERNAL_DIR}/zycore CACHE PATH "" FORCE)
set(ZYDIS_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(ZYDIS_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(ZYDIS_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(ZYDIS_BUILD_DOXYGEN OFF CACHE BOOL "" FORCE)
set(ZYDIS_BUILD_MAN OFF CACHE BOOL "" FORCE)
set(ZYDIS_BUILD_SHARED_LIB OFF CACHE BOOL "" FORCE)
set(ZYCORE_BUILD_SHARED_LIB OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESTRUNE_EXTERNAL_DIR}/zydis ${CMAKE_BINARY_DIR}/external/zydis EXCLUDE_FROM_ALL)

# GoogleTest from Debian's source package.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
  set(KESTRUNE_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KESTRUNE_GTEST_DIR} ${CMAKE_BINARY_DIR}/external/googletest EXCLUDE_FROM_ALL)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ImGui.cmake)
