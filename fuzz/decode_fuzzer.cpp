// Fuzz target: the validator's JSON decoder, exact numbers and canonical text.
//
// Decodes the input and checks what must hold of any tree: decode agrees with
// the scanner on success and on the failure text, every member is found by
// its name, names are unique, stored name orders are sorted, every number
// text reads as a Decimal equal to itself, and the canonical text is a fixed
// point (its own canonical text).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/scanner.h"
#include "validation/json/canonical.h"
#include "validation/json/decimal.h"
#include "validation/json/value.h"
#include "require.h"

namespace {

void checkNumber(std::string_view text) {
  using vmfv::json::Decimal;
  const Decimal d = Decimal::parse(text);
  require(d.compare(d) == 0);
  require(d.isMultipleOf(Decimal::parse("1")) == d.isWhole());
  if (!d.isZero()) require(d.isMultipleOf(d));
  (void)d.toDouble();
  (void)d.toInt64();
  require(!d.boundText().empty());
}

void checkObject(const vmfv::json::Value& v) {
  const auto members = v.members();
  for (size_t i = 0; i < members.size(); ++i) {
    require(v.find(members[i].name) == &members[i].value);
  }
  const auto order = v.memberOrder();
  require(order.empty() || order.size() == members.size());
  for (size_t i = 1; i < order.size(); ++i) require(members[order[i - 1]].name < members[order[i]].name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vmfv;
  const std::string text(reinterpret_cast<const char*>(data), size);

  vmfv::syntax::IgnoreTokens quiet;
  const syntax::ScanOutcome scanned = syntax::scan(text, quiet, syntax::Mode::kFirstValue);
  Result<std::unique_ptr<json::Document>> doc = json::decode(text);
  require(doc.ok() == scanned.fault.ok());
  if (!doc.ok()) {
    require(doc.message() == scanned.fault.message());
    return 0;
  }

  std::vector<const json::Value*> pending{&doc.value()->root()};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    switch (v->kind()) {
      case json::Kind::kNumber: checkNumber(v->number()); break;
      case json::Kind::kArray:
        for (const json::Value& e : v->elements()) pending.push_back(&e);
        break;
      case json::Kind::kObject:
        checkObject(*v);
        for (const json::Member& m : v->members()) pending.push_back(&m.value);
        break;
      default: break;
    }
  }

  Result<std::string> canonical = json::canonicalJsonText(doc.value()->root());
  if (canonical.ok()) {
    Result<std::unique_ptr<json::Document>> again = json::decode(canonical.value());
    require(again.ok());
    Result<std::string> twice = json::canonicalJsonText(again.value()->root());
    require(twice.ok() && twice.value() == canonical.value());
  } else {
    require(canonical.message().rfind("number ", 0) == 0);
  }
  return 0;
}
