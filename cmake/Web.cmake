# The browser build (emcmake cmake ... -DROPEPOSE_WEB_DEPS=<folder from scripts/web-deps.sh>):
# the same libraries as the desktop under the same target names, built for WebAssembly from
# Debian's sources, plus the header-only libraries of the installed Debian packages.
if(NOT ROPEPOSE_WEB_DEPS OR NOT EXISTS ${ROPEPOSE_WEB_DEPS}/done)
  message(FATAL_ERROR "ROPEPOSE_WEB_DEPS must name the folder scripts/web-deps.sh built")
endif()
set(W ${ROPEPOSE_WEB_DEPS})

function(rp_web_lib name)
  cmake_parse_arguments(A "" "" "LIBS;INCLUDES;OPTIONS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(l ${A_LIBS})
    list(APPEND libs ${W}/lib/lib${l}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}"
    INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}" INTERFACE_COMPILE_OPTIONS "${A_OPTIONS}")
endfunction()

rp_web_lib(SDL2::SDL2 LIBS SDL2 INCLUDES ${W}/include ${W}/include/SDL2)
rp_web_lib(SDL2::mixer LIBS SDL2_mixer INCLUDES ${W}/include ${W}/include/SDL2)
# Ahead of the toolchain's own SDL 1 headers, which it puts on every system include path.
set_target_properties(SDL2::SDL2 SDL2::mixer PROPERTIES IMPORTED_NO_SYSTEM TRUE)
rp_web_lib(glm::glm INCLUDES ${W}/include)
rp_web_lib(nlohmann_json::nlohmann_json INCLUDES ${W}/include)
rp_web_lib(CLI11::CLI11 INCLUDES ${W}/include)
rp_web_lib(SQLite::SQLite3 LIBS sqlite3 INCLUDES ${W}/include)
rp_web_lib(Threads::Threads)
rp_web_lib(PkgConfig::EPOXY)
rp_web_lib(rp_imgui LIBS imgui INCLUDES ${W}/include/imgui)
set(BULLET_LIBRARIES ${W}/lib/libBulletDynamics.a ${W}/lib/libBulletCollision.a ${W}/lib/libLinearMath.a)
set(BULLET_INCLUDE_DIRS ${W}/include/bullet)

# The sources say where the game's files are; in the browser they are packed at the root.
set(ROPEPOSE_ASSET_BASE "/")

# stb_image and stb_image_write are one implementation file each on the desktop (libstb).
file(WRITE ${CMAKE_BINARY_DIR}/rp_stb.c
  "#define STB_IMAGE_IMPLEMENTATION\n#include <stb/stb_image.h>\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb/stb_image_write.h>\n")
add_library(rp_stb STATIC ${CMAKE_BINARY_DIR}/rp_stb.c)
target_include_directories(rp_stb PRIVATE ${W}/include)
set_property(TARGET rp_imgui APPEND PROPERTY INTERFACE_LINK_LIBRARIES rp_stb)

# Every file: exceptions on (the engine reports errors with them), the coroutine names, and
# types compared by name as on the desktop: a pointer to a class that one file only declares
# has its own type_info object in that file, which the browser's default (by address) tells
# apart from the same pointer type elsewhere; the injection tables key on such pointer types.
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine -D_LIBCPP_TYPEINFO_COMPARISON_IMPLEMENTATION=2)
add_link_options(-fexceptions)
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/web-include)
