# Dear ImGui 1.86 with the program's own changes: the patches in patches/imgui/ are applied to a copy of
# external/imgui inside the build folder whenever a patch changes, and the copy is built as kestrune_imgui.
set(KESTRUNE_IMGUI_SOURCE ${KESTRUNE_EXTERNAL_DIR}/imgui)
set(KESTRUNE_IMGUI_DIR ${CMAKE_BINARY_DIR}/external/imgui-patched)
file(GLOB KESTRUNE_IMGUI_PATCHES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/patches/imgui/*.patch)
list(SORT KESTRUNE_IMGUI_PATCHES)
set(imgui_units imgui.cpp imgui_draw.cpp imgui_widgets.cpp imgui_tables.cpp)
set(imgui_outputs)
foreach(f ${imgui_units} imgui.h imgui_internal.h imconfig.h imstb_textedit.h imstb_truetype.h imstb_rectpack.h)
  list(APPEND imgui_outputs ${KESTRUNE_IMGUI_DIR}/${f})
endforeach()
add_custom_command(
  OUTPUT ${KESTRUNE_IMGUI_DIR}/.patched ${imgui_outputs}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${KESTRUNE_IMGUI_SOURCE} -DDEST=${KESTRUNE_IMGUI_DIR}
          "-DPATCHES=${KESTRUNE_IMGUI_PATCHES}" -DSTAMP=${KESTRUNE_IMGUI_DIR}/.patched
          -P ${CMAKE_SOURCE_DIR}/cmake/apply_patches.cmake
  DEPENDS ${KESTRUNE_IMGUI_PATCHES} ${CMAKE_SOURCE_DIR}/cmake/apply_patches.cmake
  COMMENT "Applying the program's patches to Dear ImGui"
  VERBATIM)
list(TRANSFORM imgui_units PREPEND ${KESTRUNE_IMGUI_DIR}/)
add_library(kestrune_imgui STATIC ${imgui_units})
target_include_directories(kestrune_imgui PUBLIC ${KESTRUNE_IMGUI_DIR})
# The patched headers must exist before any user of the library is compiled.
add_custom_target(kestrune_imgui_sources DEPENDS ${KESTRUNE_IMGUI_DIR}/.patched)
add_dependencies(kestrune_imgui kestrune_imgui_sources)
