# Shared helpers so that every library and test target is made alike.

if(VMFV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(vmfv_apply_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wimplicit-fallthrough -Wno-missing-field-initializers)
endfunction()

# vmfv_library(NAME SOURCES ... DEPS ... PRIVATE_DEPS ...)
# Makes vmfv_NAME with alias vmfv::NAME; headers are included as
# "<module path>/<file>.h" relative to src/.
function(vmfv_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(vmfv_${name} STATIC ${ARG_SOURCES})
    target_include_directories(vmfv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vmfv_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    vmfv_apply_warnings(vmfv_${name})
  else()
    add_library(vmfv_${name} INTERFACE)
    target_include_directories(vmfv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vmfv_${name} INTERFACE ${ARG_DEPS})
  endif()
  add_library(vmfv::${name} ALIAS vmfv_${name})
endfunction()

# vmfv_test(NAME SOURCES ... DEPS ... [LABELS ...] [TIMEOUT seconds]) makes a
# GoogleTest binary NAME and registers its cases with CTest. Every case has a
# time limit, so that a hang fails in minutes rather than at CI's limit. The
# slowest ordinary cases take about 12 s in a Release build; the default
# leaves room for a sanitizer build (about three times slower) on a busy
# two-core machine. Programs whose cases run for longer (the hostile inputs,
# the comparison of the walks, the test suite) give their own.
set(VMFV_TEST_TIMEOUT 300 CACHE STRING "Time limit of a test case in seconds")

function(vmfv_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VMFV_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # The source tree's path comes from vmfv_test_paths (tests/testrun/paths.h),
  # not from a definition here: it would make every test's objects differ
  # between clones.
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vmfv_test_paths GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  vmfv_apply_warnings(${name})
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND properties LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  set_property(GLOBAL APPEND PROPERTY VMFV_TEST_PROGRAMS "gtest\t${name}\t$<TARGET_FILE:${name}>")
endfunction()

# Writes test_programs.txt in the build folder: one line per test program
# registered so far, "gtest<TAB>NAME<TAB>PROGRAM" for a GoogleTest program,
# "replay<TAB>NAME<TAB>PROGRAM<TAB>CORPUS" for a fuzz target that replays a
# corpus. Runners that start the programs themselves (the Windows tests,
# under Wine) take the list from there, so that they run what this tree
# builds and nothing that an older build left behind.
function(vmfv_write_test_programs)
  get_property(programs GLOBAL PROPERTY VMFV_TEST_PROGRAMS)
  list(JOIN programs "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test_programs.txt CONTENT "${content}\n")
endfunction()
