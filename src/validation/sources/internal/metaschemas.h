// The meta-schemas of JSON Schema drafts 4, 6 and 7, exactly as published,
// embedded at build time from metaschemas/*.json by embed_file.cmake.
// Internal: use builtinMetaSchema() in loader.h instead.
#pragma once

#include <string_view>

namespace vmfv::sources::internal {

std::string_view metaSchemaDraft04();
std::string_view metaSchemaDraft06();
std::string_view metaSchemaDraft07();

}  // namespace vmfv::sources::internal
