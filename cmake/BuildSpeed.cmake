# What keeps the build short: a compiler cache when one is installed, and precompiled
# headers shared by the project's targets. Included before any target is defined.

# ccache, when installed, for every compile of the project. The sloppiness lets it cache
# the files that use a precompiled header; the base folder makes its keys relative to the
# checkout (the debug builds' keys still hold their build folder, for their debug info).
option(BRINDLE_CCACHE "Compile through ccache when it is installed" ON)
if(BRINDLE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(BRINDLE_CCACHE_PROGRAM ccache)
  if(BRINDLE_CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        ${BRINDLE_CCACHE_PROGRAM})
  endif()
endif()

# Precompiled headers: the standard library and the heavy third-party headers, compiled once
# per build and reused by every library (brindle_pch) and every test suite (brindle_test_pch,
# which adds GoogleTest and GoogleMock). They hold no header of ours, so a change to our
# code never rebuilds them. Used by the AddressSanitizer build alone: in a precompiled header
# libstdc++'s headers lose their system-header standing, so g++ 12 at -O3 reports
# -Warray-bounds and -Wstringop-overflow false positives inside its string copies; and the
# ThreadSanitizer build force-includes a header that would have to come before them.
option(BRINDLE_PCH "Share precompiled headers between the project's targets" ${BRINDLE_SANITIZE})

# Unity batches: the project's libraries and test suites compile their sources four at a time
# in one translation unit, so that the code the sources share (inline functions, templates,
# the test framework's) is generated once per batch rather than once per file; that halves
# the compile time of a build. BRINDLE_UNITY says what is batched: ALL (the sanitizer
# builds), TESTS (the Release build: its libraries compile file by file, so each source of
# the client is proven to compile alone, with the optimiser's warnings the client build
# sees) or OFF (the client build). A file whose names clash with another's in its batch gets
# its names made unique, or leaves the batch with SKIP_UNITY_BUILD_INCLUSION; a file with
# compile options of its own is compiled alone anyway.
if(BRINDLE_SANITIZE OR BRINDLE_TSAN)
  set(brindle_unity_default ALL)
else()
  set(brindle_unity_default OFF)
endif()
set(BRINDLE_UNITY ${brindle_unity_default} CACHE STRING "What compiles in unity batches: ALL, TESTS or OFF")
set_property(CACHE BRINDLE_UNITY PROPERTY STRINGS ALL TESTS OFF)
string(TOUPPER "${BRINDLE_UNITY}" brindle_unity)
if(brindle_unity MATCHES "^(ON|TRUE|YES|1)$")
  set(brindle_unity ALL)
elseif(brindle_unity MATCHES "^(FALSE|NO|0|)$")
  set(brindle_unity OFF)
endif()
if(NOT brindle_unity MATCHES "^(ALL|TESTS|OFF)$")
  message(FATAL_ERROR "BRINDLE_UNITY is ALL, TESTS or OFF, not '${BRINDLE_UNITY}'")
endif()
set(BRINDLE_UNITY_BATCH_SIZE 4)

set(BRINDLE_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <cstring>
    <deque> <filesystem> <fstream> <functional> <iostream> <limits> <map> <memory> <mutex>
    <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread> <unordered_map>
    <unordered_set> <utility> <variant> <vector>
    <google/protobuf/descriptor.h> <google/protobuf/message.h>)

# brindle_fast_compile(target [TESTS]): `target` compiles in unity batches and uses the
# shared precompiled headers, as the options say; TESTS marks test code (a suite or its
# helpers), which uses the test suites' precompiled headers. REQUIRES: the target's
# compile options are the project's (brindle_target_options), as the shared headers were
# compiled with them.
function(brindle_fast_compile target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(brindle_unity STREQUAL "ALL" OR (brindle_unity STREQUAL "TESTS" AND ARG_TESTS))
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BRINDLE_UNITY_BATCH_SIZE})
    # In a batch every source counts as a header of the batch's file, so g++ would take a
    # source's own types of its anonymous namespace (in a coroutine frame, say) for a
    # header's; the build that compiles each file alone keeps the warning.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(NOT BRINDLE_PCH)
    return()
  endif()
  if(ARG_TESTS)
    target_precompile_headers(${target} REUSE_FROM brindle_test_pch)
  else()
    target_precompile_headers(${target} REUSE_FROM brindle_pch)
  endif()
endfunction()

# The two targets that own the shared precompiled headers; each compiles one empty source.
function(brindle_define_precompiled)
  if(NOT BRINDLE_PCH)
    return()
  endif()
  set(empty ${PROJECT_BINARY_DIR}/brindle_pch_empty.cpp)
  if(NOT EXISTS ${empty})
    file(WRITE ${empty} "")
  endif()
  add_library(brindle_pch OBJECT ${empty})
  target_link_libraries(brindle_pch PRIVATE protobuf::libprotobuf)
  target_precompile_headers(brindle_pch PRIVATE ${BRINDLE_PCH_HEADERS})
  brindle_target_options(brindle_pch)
  if(BRINDLE_TESTS)
    add_library(brindle_test_pch OBJECT ${empty})
    target_link_libraries(brindle_test_pch PRIVATE protobuf::libprotobuf GTest::gtest GTest::gmock)
    target_precompile_headers(brindle_test_pch PRIVATE ${BRINDLE_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
    brindle_target_options(brindle_test_pch)
  endif()
endfunction()

# The header check: every header of ours compiles on its own, each in a source of its own
# that includes it twice (so a missing include guard shows too). Built by the target
# `header_check` where BRINDLE_HEADER_CHECK is on (build.sh turns it on in the build without
# precompiled headers), against the include folders of every project target.
option(BRINDLE_HEADER_CHECK "Define the header_check target" OFF)
function(brindle_define_header_check)
  if(NOT BRINDLE_HEADER_CHECK)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*.h)
  list(FILTER headers EXCLUDE REGEX "^(build|cmake|tools/socketio/peer)/")
  set(sources "")
  foreach(header IN LISTS headers)
    set(source ${PROJECT_BINARY_DIR}/header_check/${header}.cpp)
    file(CONFIGURE OUTPUT ${source}
         CONTENT "#include \"${PROJECT_SOURCE_DIR}/${header}\"\n#include \"${PROJECT_SOURCE_DIR}/${header}\"\n")
    list(APPEND sources ${source})
    # A test folder's header may use its suite's own definitions (a fixture folder, a tool).
    if(header MATCHES "^(.*/)?([^/]+)/tests/")
      set(suite ${CMAKE_MATCH_2}_tests)
      if(TARGET ${suite})
        set_property(SOURCE ${source} PROPERTY COMPILE_DEFINITIONS $<TARGET_PROPERTY:${suite},COMPILE_DEFINITIONS>)
      endif()
    endif()
  endforeach()
  add_library(header_check OBJECT EXCLUDE_FROM_ALL ${sources})
  brindle_library_targets(libraries ${PROJECT_SOURCE_DIR})
  target_link_libraries(header_check PRIVATE ${libraries})
  if(BRINDLE_TESTS)
    target_link_libraries(header_check PRIVATE GTest::gtest GTest::gmock)
  endif()
  target_compile_options(header_check PRIVATE ${BRINDLE_WARNINGS} -O0 -g0)
endfunction()

# brindle_library_targets(out dir): the static and object libraries defined in `dir` and the
# folders below it, the precompiled-header owners left out.
function(brindle_library_targets out dir)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|OBJECT)_LIBRARY$" AND NOT target MATCHES "^(brindle_pch|brindle_test_pch|header_check)$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    brindle_library_targets(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
