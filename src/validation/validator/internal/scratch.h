// What the walker reuses from one value to the next: buffers for texts, the
// keys of arrays under uniqueItems, and the members of the objects being
// read. Internal to the validator.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "validation/json/decimal.h"
#include "validation/validator/internal/item_keys.h"
#include "validation/validator/internal/walker.h"

namespace vmfv::validator::internal {

// One member of an object being read, by its name: where its latest value
// is, and what the checks that read members found for it.
template <class Out>
struct MemberRecord {
  std::string_view name;
  int32_t declared = -1;
  bool matched = false;  // matched a pattern of patternProperties
  bool walked = false;   // probes: its value was read (see objects.cpp)
  // The name as first met: decoded from escapes (then it lives only as long
  // as the object is read), or a view of the text.
  bool decoded = false;
  const char* firstKey = nullptr;  // the first occurrence's name
  const char* key = nullptr;       // the latest occurrence's name and value
  const char* value = nullptr;
  Out byPattern;  // patternProperties and additionalProperties
  Out byName;     // propertyNames
};

// A declared member of the object being read.
template <class Out>
struct DeclaredSlot {
  int32_t state = -1;           // kAbsent, kPresent, or the index of the member's record
  bool walked = false;          // probes: its value was read
  const char* value = nullptr;  // the latest occurrence's value
  Out walk;                     // the walk of the member's value
};

// The members of the objects being read, one stack per shape of walk:
// objects nest, each taking the top of the stacks while it is read.
template <class Out>
struct ObjectStacks {
  std::vector<MemberRecord<Out>> records;
  std::vector<DeclaredSlot<Out>> declared;
  // Records by name, for objects with many: open addressing, indices
  // relative to the object's first record, -1 empty.
  std::vector<int32_t> index;
  std::deque<std::string> names;  // unescaped names of open objects
  std::vector<char> requiredSeen;  // per required name of the open objects
};

// The lists of declared members of the objects being read simply
// (Walker::readSimpleObject), and the values they came from: each object
// takes `top` up by its number of declared members, and gives it back.
// Only the slots of members met are set, and only those are read.
struct SimpleSlots {
  std::vector<Full> lists;
  std::vector<const char*> values;
  size_t top = 0;
};

struct Walker::Scratch {
  std::string canonical;  // a value's canonical text, for const and enum
  std::string decoded;    // a string's decoded text
  json::Decimal decimal;  // a number's exact value
  // Arrays under uniqueItems nest, so their keys come from a stack.
  std::vector<std::unique_ptr<ItemKeys>> itemKeys;
  size_t itemKeysInUse = 0;
  ObjectStacks<Probe> probeObjects;
  ObjectStacks<Tally> tallyObjects;
  ObjectStacks<Full> fullObjects;
  SimpleSlots simpleSlots;

  template <class Out>
  ObjectStacks<Out>& objects() {
    if constexpr (kIsProbe<Out>) {
      return probeObjects;
    } else if constexpr (kIsTally<Out>) {
      return tallyObjects;
    } else {
      return fullObjects;
    }
  }
};

}  // namespace vmfv::validator::internal
