# Warnings and sanitizers for the project's own targets. Third-party headers come in as
# system headers through their imported targets, so -Werror never fires on them.
set(BRINDLE_WARNINGS -Wall -Wextra -Werror)
# g++ 12 reports -Wrestrict false positives inside libstdc++'s string concatenation at -O3
# (a known false positive of that release); the warning says nothing about our code there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND BRINDLE_WARNINGS -Wno-restrict)
endif()

function(brindle_target_options target)
  target_compile_options(${target} PRIVATE ${BRINDLE_WARNINGS})
  if(BRINDLE_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(BRINDLE_TSAN)
    # The protobuf headers' layout of map fields as Debian's (uninstrumented) library has it;
    # the reason is in the header.
    target_compile_options(${target} PRIVATE -fsanitize=thread
                                             -include ${PROJECT_SOURCE_DIR}/cmake/tsan/ProtobufMapLayout.h)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# brindle_library(name SOURCES file... [ROOMS room...]): one library per folder, built from
# the sources listed. Public headers live under include/<name>/; a folder split into rooms
# keeps each room's public headers under <room>/include/<name>/ instead, so an include
# reads "<name>/Header.h" whichever room holds it. Private headers sit beside the sources
# that include them.
function(brindle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;ROOMS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(ARG_ROOMS)
    foreach(room IN LISTS ARG_ROOMS)
      target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${room}/include)
    endforeach()
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  brindle_target_options(${name})
  brindle_fast_compile(${name})
endfunction()

# brindle_tests(name [THREADS] SOURCES file... LIBS lib...): one GoogleTest executable per
# folder, registered test by test with CTest. THREADS marks a suite whose code under test
# runs threads of its own or is called from several threads; a ThreadSanitizer build
# (BRINDLE_TSAN) builds only those.
function(brindle_tests name)
  cmake_parse_arguments(ARG "THREADS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT BRINDLE_TESTS OR (BRINDLE_TSAN AND NOT ARG_THREADS))
    return()
  endif()
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_property(GLOBAL APPEND PROPERTY BRINDLE_TEST_TARGETS ${name}_tests)
  brindle_target_options(${name}_tests)
  brindle_fast_compile(${name}_tests TESTS)
  # Test data lives in tests/fixtures/ of the folder.
  target_compile_definitions(${name}_tests PRIVATE BRINDLE_TEST_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures")
  if(BRINDLE_TSAN)
    target_link_libraries(${name}_tests PRIVATE tsan_timed_locks)
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "BRINDLE_RESOURCES=${PROJECT_SOURCE_DIR}/resources")
endfunction()
