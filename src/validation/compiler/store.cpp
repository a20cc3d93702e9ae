#include "validation/compiler/store.h"

#include <utility>

#include "validation/compiler/draft.h"
#include "validation/compiler/internal/messages.h"
#include "validation/compiler/pointer.h"

namespace vmfv::compiler {

const std::string* SchemaStore::rewrittenRef(const json::Value* refValue) const {
  auto it = refTexts_.find(refValue);
  return it == refTexts_.end() ? nullptr : &it->second;
}

Result<StoredDocument> SchemaStore::documentFor(const sources::Reference& ref,
                                                const sources::SourceLoader& loader, bool isRoot) {
  std::string fullText = ref.text();
  if (auto it = stored_.find(fullText); it != stored_.end()) return it->second;

  std::string documentText = ref.textWithoutFragment();
  if (auto it = stored_.find(documentText); it != stored_.end()) {
    StoredDocument whole = it->second;
    Result<const json::Value*> reached = evaluatePointer(*whole.value, ref.pointer());
    if (!reached.ok()) return reached.error();
    StoredDocument part{reached.value(), whole.draft, whole.fromNetwork};
    stored_.emplace(std::move(fullText), part);
    return part;
  }

  if (!ref.isCanonical(loader.pathStyle())) {
    return Status::failure(internal::message("reference_must_be_canonical", {{"reference", fullText}}));
  }

  StoredDocument whole;
  whole.fromNetwork = sources::SourceLoader::fetchesOverNetwork(ref);
  if (auto it = unstored_.find(documentText); it != unstored_.end()) {
    whole.value = &it->second->root();
  } else {
    Result<std::unique_ptr<json::Document>> loaded = loader.load(ref);
    if (!loaded.ok()) return loaded.error();
    const json::Document& document = *documents_.emplace_back(std::move(loaded).value());
    whole.value = &document.root();

    Result<std::optional<Draft>> draft = declaredDraft(*whole.value);
    if (!draft.ok()) {
      if (isRoot) return draft.error();
      unstored_.emplace(documentText, &document);
    } else {
      whole.draft = draft.value();
      passIdentifiers(*whole.value, ref.withoutFragment(), whole.draft, whole.fromNetwork);
      stored_.insert_or_assign(documentText, whole);
    }
  }

  Result<const json::Value*> reached = evaluatePointer(*whole.value, ref.pointer());
  if (!reached.ok()) return reached.error();
  return StoredDocument{reached.value(), whole.draft, whole.fromNetwork};
}

// Walks the document with an explicit stack (documents may nest 10000
// deep), in document order so that the first of two equal identifiers wins
// the same way on every run.
void SchemaStore::passIdentifiers(const json::Value& document, const sources::Reference& base,
                                  std::optional<Draft> draft, bool fromNetwork) {
  struct Visit {
    const json::Value* value;
    size_t base;  // index into bases
  };
  std::vector<sources::Reference> bases{base};
  std::vector<Visit> pending{{&document, 0}};

  auto pushSchemas = [&pending](const json::Value& container, size_t baseIndex) {
    // Reverse order on a stack gives document order on the way out.
    if (container.isArray()) {
      auto elements = container.elements();
      for (size_t i = elements.size(); i-- > 0;) pending.push_back({&elements[i], baseIndex});
    } else if (container.isObject()) {
      auto members = container.members();
      for (size_t i = members.size(); i-- > 0;) pending.push_back({&members[i].value, baseIndex});
    }
  };

  while (!pending.empty()) {
    Visit visit = pending.back();
    pending.pop_back();
    ++valueCount_;
    const json::Value& value = *visit.value;
    if (value.isArray()) {
      pushSchemas(value, visit.base);
      continue;
    }
    if (!value.isObject()) continue;

    size_t baseIndex = visit.base;
    const json::Value* id = value.find("id");
    if (id == nullptr) id = value.find("$id");
    if (id != nullptr && id->isString()) {
      Result<sources::Reference> idRef = sources::Reference::parse(id->string());
      if (idRef.ok()) {
        sources::Reference resolved = bases[baseIndex].resolve(idRef.value());
        std::string key = resolved.text();
        if (stored_.contains(key)) continue;  // known already: the object is left as it is
        stored_.emplace(std::move(key), StoredDocument{&value, draft, fromNetwork});
        bases.push_back(std::move(resolved));
        baseIndex = bases.size() - 1;
      }
    }

    if (const json::Value* ref = value.find("$ref"); ref != nullptr && ref->isString()) {
      Result<sources::Reference> refRef = sources::Reference::parse(ref->string());
      if (refRef.ok()) refTexts_.insert_or_assign(ref, bases[baseIndex].resolve(refRef.value()).text());
    }

    auto members = value.members();
    for (size_t i = members.size(); i-- > 0;) {
      const json::Member& member = members[i];
      if (member.name == "const" || member.name == "enum") continue;
      if (member.name == "properties" || member.name == "dependencies" ||
          member.name == "patternProperties") {
        // A map from names to schemas: the schemas are visited, not the map.
        if (member.value.isObject()) pushSchemas(member.value, baseIndex);
        continue;
      }
      pending.push_back({&member.value, baseIndex});
    }
  }
}

}  // namespace vmfv::compiler
