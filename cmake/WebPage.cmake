# The browser build's program: ropepose.js + ropepose.wasm + ropepose.data (the packed assets and
# fonts) beside the page's own files from web/, all in ROPEPOSE_WEB_OUT.
if(NOT ROPEPOSE_WEB_OUT)
  set(ROPEPOSE_WEB_OUT ${CMAKE_BINARY_DIR}/page)
endif()
set(RP_FONT_DIR /usr/share/fonts/truetype/dejavu)

add_executable(ropepose_web WebMain.cpp)
target_link_libraries(ropepose_web PRIVATE app_lib)
rp_common(ropepose_web)
set_target_properties(ropepose_web PROPERTIES OUTPUT_NAME ropepose SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${ROPEPOSE_WEB_OUT})
target_link_options(ropepose_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sFORCE_FILESYSTEM=1 -lidbfs.js -sEXPORTED_RUNTIME_METHODS=FS
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  "SHELL:--js-library ${ROPEPOSE_ROOT}/web/library.js"
  "SHELL:--preload-file ${ROPEPOSE_ROOT}/assets@/assets"
  "SHELL:--preload-file ${RP_FONT_DIR}/DejaVuSans.ttf@${RP_FONT_DIR}/DejaVuSans.ttf"
  "SHELL:--preload-file ${RP_FONT_DIR}/DejaVuSans-Bold.ttf@${RP_FONT_DIR}/DejaVuSans-Bold.ttf")
# Packed files change the .data file, not the link inputs: relink when an asset changes.
file(GLOB_RECURSE RP_WEB_ASSETS CONFIGURE_DEPENDS ${ROPEPOSE_ROOT}/assets/*)
set_property(TARGET ropepose_web APPEND PROPERTY LINK_DEPENDS ${RP_WEB_ASSETS} ${ROPEPOSE_ROOT}/web/library.js)
