// The source loader: a JSON reference in, a decoded JSON value out, from a
// file, from the built-in draft meta-schemas, or by one HTTP GET.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_system.h"
#include "support/status.h"
#include "validation/json/value.h"
#include "validation/sources/http_client.h"
#include "uri/reference.h"

namespace vmfv::sources {

// The built-in meta-schema text for an exact meta-schema address
// ("http://json-schema.org/draft-07/schema" and the draft-04, draft-06 ones),
// byte for byte as published; nullopt for any other text, including the same
// address with '#', https, a trailing '/' or a host in capitals.
std::optional<std::string_view> builtinMetaSchema(std::string_view address);

// Words the failure of an HTTP answer other than 200 from its status text
// ("404 Not Found"). The message belongs to the report's catalogue, which
// sits above the sources: whoever makes the loader supplies the wording.
using BadStatusText = std::string (*)(std::string_view statusText);

class SourceLoader {
 public:
  SourceLoader(const FileSystem& fs, HttpClient& http, BadStatusText badStatusText)
      : fs_(fs), http_(http), badStatusText_(badStatusText) {}

  // Loads the whole document (the fragment is ignored). Failure texts as the
  // user sees them after "Schema validation error: ":
  //   file scheme: the file system's "open PATH: reason" / "read PATH: reason"
  //     for the decoded path (a file that is not a regular file, or larger
  //     than kMaxBodyBytes, is refused: FileSystem::mapRegularFile), then
  //     the decoder's "EOF", "unexpected EOF" or "invalid character ...";
  //   a meta-schema address (exact text form): the built-in copy, no request;
  //   otherwise one GET of the text form: Get "<url>": <client reason>, or
  //     badStatusText("404 Not Found") for any status but 200, or the
  //     decoder's texts for the body.
  // A fault of the decoder is placed (Failure::place) in the document: its
  // path for a file, its address without fragment otherwise.
  // The sourceText overload fails first with parse "<text>": <reason>.
  Result<std::unique_ptr<json::Document>> load(const uri::Reference& ref) const;
  Result<std::unique_ptr<json::Document>> load(std::string_view sourceText) const;

  // The path style of the bound file system: which file URLs name a full
  // path, and how a file URL becomes a path.
  PathStyle pathStyle() const { return fs_.pathStyle(); }

  // Whether loading `ref` goes over the network: neither a file nor a
  // built-in meta-schema.
  static bool fetchesOverNetwork(const uri::Reference& ref);

 private:
  Result<Bytes> fetch(const uri::Reference& ref) const;

  const FileSystem& fs_;
  HttpClient& http_;
  BadStatusText badStatusText_;
};

}  // namespace vmfv::sources
