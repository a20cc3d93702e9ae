#include "validation/compiler/store.h"

#include <unordered_map>
#include <utility>

#include "validation/compiler/draft.h"
#include "validation/compiler/internal/messages.h"
#include "validation/compiler/pointer.h"

namespace vmfv::compiler {

const std::string* SchemaStore::rewrittenRef(const json::Value* refValue) const {
  auto it = refTexts_.find(refValue);
  return it == refTexts_.end() ? nullptr : &it->second;
}

Result<StoredDocument> SchemaStore::documentFor(const uri::Reference& ref,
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
    addresses_.push_back(documentText);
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
// the same way on every run. The stack holds one cursor per open container,
// not its children: an array of millions of values costs one entry.
void SchemaStore::passIdentifiers(const json::Value& document, const uri::Reference& base,
                                  std::optional<Draft> draft, bool fromNetwork) {
  // The children still to visit in one container: an array's elements, an
  // object's members (by the rules below), or the values of a map from
  // names to schemas ("properties" and the like).
  enum class Children : uint8_t { kElements, kMembers, kMapValues };
  struct Cursor {
    Children children;
    const json::Value* elements;
    const json::Member* members;
    size_t count;
    size_t next;
    size_t base;  // index into bases
  };
  std::vector<uri::Reference> bases{base};
  std::vector<Cursor> open;

  auto visit = [&](const json::Value& value, size_t baseIndex) {
    ++valueCount_;
    if (value.isArray()) {
      open.push_back({Children::kElements, value.elements().data(), nullptr, value.size(), 0, baseIndex});
      return;
    }
    if (!value.isObject()) return;

    const json::Value* id = value.find("id");
    if (id == nullptr) id = value.find("$id");
    if (id != nullptr && id->isString()) {
      Result<uri::Reference> idRef = uri::Reference::parse(id->string());
      if (idRef.ok()) {
        uri::Reference resolved = bases[baseIndex].resolve(idRef.value());
        std::string key = resolved.text();
        if (stored_.contains(key)) return;  // known already: the object is left as it is
        stored_.emplace(std::move(key), StoredDocument{&value, draft, fromNetwork});
        bases.push_back(std::move(resolved));
        baseIndex = bases.size() - 1;
      }
    }

    if (const json::Value* ref = value.find("$ref"); ref != nullptr && ref->isString()) {
      Result<uri::Reference> refRef = uri::Reference::parse(ref->string());
      if (refRef.ok()) refTexts_.insert_or_assign(ref, bases[baseIndex].resolve(refRef.value()).text());
    }
    open.push_back({Children::kMembers, nullptr, value.members().data(), value.size(), 0, baseIndex});
  };

  visit(document, 0);
  while (!open.empty()) {
    Cursor& cursor = open.back();
    if (cursor.next == cursor.count) {
      open.pop_back();
      continue;
    }
    const size_t i = cursor.next++;
    const size_t baseIndex = cursor.base;
    switch (cursor.children) {
      case Children::kElements: visit(cursor.elements[i], baseIndex); break;
      case Children::kMapValues: visit(cursor.members[i].value, baseIndex); break;
      case Children::kMembers: {
        const json::Member& member = cursor.members[i];
        if (member.name == "const" || member.name == "enum") break;
        if (member.name == "properties" || member.name == "dependencies" || member.name == "patternProperties") {
          // A map from names to schemas: the schemas are visited, not the map.
          if (member.value.isObject()) {
            open.push_back({Children::kMapValues, nullptr, member.value.members().data(), member.value.size(), 0,
                            baseIndex});
          }
          break;
        }
        visit(member.value, baseIndex);
        break;
      }
    }
  }
}

namespace {

// Appends a pointer token as a URI fragment writes it: '~' and '/' escaped
// by the pointer's rules, then what a fragment may not hold as is by the
// URI's; '+' too, which some readers take for a space.
void appendFragmentToken(std::string& out, std::string_view token) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('/');
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '~') {
      out.append("~0");
    } else if (c == '/') {
      out.append("~1");
    } else if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
               std::string_view("-._!$&'()*,;=:@").find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    }
  }
}

}  // namespace

std::vector<std::string> SchemaStore::locate(std::span<const json::Value* const> values, size_t longest) const {
  std::vector<std::string> locations(values.size());
  std::unordered_map<const json::Value*, std::vector<size_t>> wanted;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] != nullptr) wanted[values[i]].push_back(i);
  }

  // One open container: its children still to visit, and where its own
  // token ends in the pointer.
  struct Open {
    bool isArray;
    const json::Value* elements;
    const json::Member* members;
    size_t count;
    size_t next;
    size_t pointerSize;
  };
  std::vector<Open> open;
  std::string pointer;
  for (size_t d = 0; d < documents_.size() && !wanted.empty(); ++d) {
    const std::string& address = addresses_[d];
    auto visit = [&](const json::Value& value) {
      if (auto it = wanted.find(&value); it != wanted.end()) {
        if (address.size() + 1 + pointer.size() <= longest) {
          for (size_t i : it->second) locations[i] = address + "#" + pointer;
        }
        wanted.erase(it);
      }
      if (value.isArray()) open.push_back({true, value.elements().data(), nullptr, value.size(), 0, pointer.size()});
      if (value.isObject()) open.push_back({false, nullptr, value.members().data(), value.size(), 0, pointer.size()});
    };
    pointer.clear();
    visit(documents_[d]->root());
    while (!open.empty() && !wanted.empty()) {
      Open& top = open.back();
      if (top.next == top.count) {
        open.pop_back();
        continue;
      }
      const size_t i = top.next++;
      pointer.resize(top.pointerSize);
      // `top` goes stale once visit() opens the child.
      const json::Value* child;
      if (top.isArray) {
        appendFragmentToken(pointer, std::to_string(i));
        child = &top.elements[i];
      } else {
        appendFragmentToken(pointer, top.members[i].name);
        child = &top.members[i].value;
      }
      visit(*child);
    }
    open.clear();
  }
  return locations;
}

}  // namespace vmfv::compiler
