# Turns one file into a C++ source that returns its bytes, so that the
# built-in meta-schemas stay the .json files they were published as.
#
#   cmake -DINPUT=metaschemas/draft-07.json -DOUTPUT=draft_07.cpp
#         -DFUNCTION=metaSchemaDraft07 -P embed_file.cmake
#
# The function is declared in internal/metaschemas.h.
foreach(var INPUT OUTPUT FUNCTION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_file.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# 16 bytes a line (CMake's regular expressions have no {n}).
string(REPEAT "[0-9a-f]" 32 line_of_hex)
string(REGEX REPLACE "(${line_of_hex})" "\\1\n    " bytes "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.tmp" "// generated; do not edit
// Made by embed_file.cmake from ${input_name} (${size} bytes).
#include \"validation/sources/internal/metaschemas.h\"

namespace vmfv::sources::internal {

std::string_view ${FUNCTION}() {
  static constexpr unsigned char kBytes[${size} + 1] = {
    ${bytes}0x00};
  return {reinterpret_cast<const char*>(kBytes), ${size}};
}

}  // namespace vmfv::sources::internal
")
# Only touch the output when the bytes changed, so that a re-run rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
