# Helpers that keep each folder's CMakeLists.txt to a few lines.
#
#   rp_add_module(engine_rope SOURCES Rope.cpp ... DEPS engine_core)
#   rp_add_tests(engine_rope_tests LABEL engine SOURCES RopeTest.cpp DEPS engine_rope)
#   rp_add_bench(rope_bench SOURCES RopeBench.cpp DEPS engine_rope)

set(RP_WARNINGS -Wall -Wextra -Wpedantic)
# No test runs longer than this unless it is named a long test where it is added: a test that
# loops forever ends within minutes, not CTest's default 25.
set(RP_TEST_TIMEOUT 300)
# The named long tests: the level check with the solver's verdicts (most of a two-core machine's
# half hour of tests) and the browser test.
set(RP_LONG_TEST_TIMEOUT 1800)
include(${CMAKE_CURRENT_LIST_DIR}/Precompiled.cmake)

function(rp_common target)
  target_compile_options(${target} PRIVATE ${RP_WARNINGS})
  get_target_property(kind ${target} RP_PCH_KIND)
  if(ROPEPOSE_FUZZ AND NOT kind STREQUAL "tests")
    # Coverage for the fuzzers in every library; only the fuzz programs link libFuzzer's main.
    # The tests need none (and clang 14 cannot assemble their coroutines with it at -O0). In the
    # sanitizer build, where every test runs on these libraries, the coverage is the edges alone:
    # a hook on every comparison made a quadratic hostile file take minutes there.
    if(ROPEPOSE_SANITIZE)
      target_compile_options(${target} PRIVATE -fsanitize-coverage=inline-8bit-counters,pc-table)
    else()
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
      target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
  endif()
  if(ROPEPOSE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  # Every target but the donors and the tests (which take theirs in rp_add_tests) reuses the
  # libraries' precompiled headers.
  if(NOT target MATCHES "^rp_pch_" AND NOT kind)
    rp_use_pch(${target} base)
  endif()
endfunction()

function(rp_add_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${ROPEPOSE_ROOT})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  rp_common(${name})
endfunction()

function(rp_add_tests name)
  cmake_parse_arguments(A "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${ROPEPOSE_ROOT})
  set_target_properties(${name} PROPERTIES RP_PCH_KIND tests)
  rp_common(${name})
  rp_use_pch(${name} tests)
  if(NOT A_LABEL)
    set(A_LABEL ${name})
  endif()
  set(timeout TIMEOUT ${RP_TEST_TIMEOUT})
  if(A_TIMEOUT)
    set(timeout TIMEOUT ${A_TIMEOUT})
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} ${timeout} DISCOVERY_TIMEOUT 60)
endfunction()

function(rp_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
  rp_common(${name})
endfunction()
