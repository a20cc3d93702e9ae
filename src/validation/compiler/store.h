// The schema store: every document loaded for one compilation, found by the
// text form of a URL reference, each loaded at most once; and the identifier
// pass that records "id"/"$id" and makes every "$ref" absolute.
//
//   SchemaStore store;
//   Result<StoredDocument> d = store.documentFor(ref, loader, /*isRoot=*/true);
//   if (!d.ok()) return d.error();
//   const std::string* absolute = store.rewrittenRef(&refMemberValue);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/status.h"
#include "validation/compiler/schema_node.h"
#include "validation/json/value.h"
#include "validation/sources/loader.h"
#include "uri/reference.h"

namespace vmfv::compiler {

// A stored value (a whole document or the part of one that a reference or an
// identifier names) with the draft its document declares, if any.
struct StoredDocument {
  const json::Value* value = nullptr;
  std::optional<Draft> draft;
  // The value's document was fetched over the network (not a file, not a
  // built-in meta-schema): its references may not lead to local files.
  bool fromNetwork = false;
};

class SchemaStore {
 public:
  // The value that a reference names, loading its document when needed:
  //   1. the value stored under the full text form (an "id"/"$id" match);
  //   2. else the value stored under the text form without fragment, with
  //      the pointer applied (the result is then stored under the full text);
  //   3. else "Reference <text> must be canonical" for a relative or
  //      scheme-only reference;
  //   4. else the document is loaded; when it declares a draft, or none,
  //      the identifier pass runs over it and it is stored under its text
  //      form without fragment. A draft fault ("schema is invalid", ...) is
  //      the failure for the root document and passed over for others
  //      (that document is then neither passed nor stored);
  //   5. the pointer is applied to the whole document.
  // Failures: pointer texts, the canonical fault, the loader's texts.
  Result<StoredDocument> documentFor(const uri::Reference& ref, const sources::SourceLoader& loader,
                                     bool isRoot);

  // The absolute reference text that the identifier pass gave the "$ref"
  // member whose value lives at `refValue`; nullptr when the pass never
  // reached it (the text is then used as written).
  const std::string* rewrittenRef(const json::Value* refValue) const;

  // How many values the identifier pass has seen in the stored documents: a
  // measure of how much schema there is, for limits on compilation work.
  uint64_t valueCount() const { return valueCount_; }

  // Where each value stands: the text form of its document's address, '#'
  // and the JSON pointer from the document's root to the value, written as
  // a URI fragment (RFC 6901 section 6: "~0", "~1", and every byte other
  // than the unreserved and sub-delims characters, ':' and '@' as "%XX").
  // "" for a value that lies in no loaded document, or whose location is
  // longer than `longest` bytes. One pass over the documents, without
  // recursion, that ends once every value is found.
  std::vector<std::string> locate(std::span<const json::Value* const> values, size_t longest) const;

 private:
  void passIdentifiers(const json::Value& document, const uri::Reference& base,
                       std::optional<Draft> draft, bool fromNetwork);

  std::vector<std::unique_ptr<json::Document>> documents_;
  std::vector<std::string> addresses_;  // of documents_, by index
  std::unordered_map<std::string, StoredDocument> stored_;
  // Documents whose draft rule failed are not stored, but are still loaded
  // only once: later references reuse them from here.
  std::unordered_map<std::string, const json::Document*> unstored_;
  // "$ref" member value -> its absolute text. Decoded values are read-only,
  // so the rewritten texts live beside them.
  std::unordered_map<const json::Value*, std::string> refTexts_;
  uint64_t valueCount_ = 0;
};

}  // namespace vmfv::compiler
