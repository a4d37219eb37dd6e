# Precompiled headers. Most files include the standard library, JSON and glm, and every test
# GoogleTest: parsed once a build instead of once a file, they were half of a test file's compile.
# Two donor targets own the precompiled headers, one for the libraries and programs and one for
# the tests; every other target reuses one of them, built with the same flags.
# -DROPEPOSE_PCH=OFF builds without them, to catch a file that forgot an include.
option(ROPEPOSE_PCH "Precompile the headers most files include" ON)

set(RP_PCH_HEADERS
  <algorithm> <array> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <functional> <limits> <map> <memory> <optional> <string> <string_view> <type_traits>
  <unordered_map> <utility> <vector>
  <glm/glm.hpp> <glm/gtc/quaternion.hpp> <nlohmann/json.hpp>)
set(RP_PCH_TEST_HEADERS ${RP_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

# Made once, after the packages are found. Clang (and so the browser build) refuses a precompiled
# header whose macros differ from the file's, so under clang every target precompiles its own.
function(rp_pch_donors)
  if(NOT ROPEPOSE_PCH OR EMSCRIPTEN)
    return()
  endif()
  set(stub ${CMAKE_BINARY_DIR}/rp_pch_stub.cpp)
  file(WRITE ${stub} "// the precompiled headers' own file\n")
  add_library(rp_pch_base STATIC ${stub})
  target_link_libraries(rp_pch_base PRIVATE nlohmann_json::nlohmann_json glm::glm)
  target_precompile_headers(rp_pch_base PRIVATE ${RP_PCH_HEADERS})
  rp_common(rp_pch_base)
  if(ROPEPOSE_TESTS)
    add_library(rp_pch_tests STATIC ${stub})
    target_link_libraries(rp_pch_tests PRIVATE nlohmann_json::nlohmann_json glm::glm GTest::gtest GTest::gmock)
    target_precompile_headers(rp_pch_tests PRIVATE ${RP_PCH_TEST_HEADERS})
    rp_common(rp_pch_tests)
  endif()
endfunction()

# KIND is "base" or "tests".
function(rp_use_pch target kind)
  if(NOT ROPEPOSE_PCH)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    if(kind STREQUAL "tests")
      target_precompile_headers(${target} PRIVATE ${RP_PCH_TEST_HEADERS})
    else()
      target_precompile_headers(${target} PRIVATE ${RP_PCH_HEADERS})
    endif()
  elseif(TARGET rp_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM rp_pch_${kind})
  endif()
endfunction()
