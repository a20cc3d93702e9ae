# A module's internal/ headers are its own: only the module's sources and its
# test folder (tests/<last part of the module's path>/) may include them.
# Run as a script at build time (see the top CMakeLists.txt), so that an
# include from another module fails the build:
#   cmake -DROOT=<source dir> -DSTAMP=<file to touch> -P cmake/internal_headers.cmake
file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
  ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
# The fixtures of the check's own test are trees of their own.
list(FILTER files EXCLUDE REGEX "^tests/build/fixtures/")
set(faults "")
foreach(file ${files})
  file(STRINGS ${ROOT}/${file} includes REGEX "^#include \"[^\"]*/internal/[^\"]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]*)/internal/.*$" "\\1" module "${line}")
    get_filename_component(name ${module} NAME)
    string(FIND "${file}" "src/${module}/" inModule)
    string(FIND "${file}" "tests/${name}/" inTests)
    if(NOT inModule EQUAL 0 AND NOT inTests EQUAL 0)
      string(APPEND faults "\n  ${file}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "internal headers included from outside their module:${faults}")
endif()
file(TOUCH ${STAMP})
