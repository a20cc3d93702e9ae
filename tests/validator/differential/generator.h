// Random schema/document pairs for comparing two validators: a schema of a
// random draft using every keyword the compiler knows (references into
// definitions and into a second file, recursive and cyclic ones among them),
// and a document made from that schema with random departures, so that
// passing and failing paths are both common.
//
//   Entropy choices(data, size);
//   Pair pair = generatePair(choices);
//   fs.put("/mem/schema.json", writeTree(pair.schema));
#pragma once

#include <optional>
#include <string>

#include "validator/differential/entropy.h"
#include "validator/differential/json_tree.h"

namespace vmfv::differential {

struct Pair {
  Tree schema;                // file:///mem/schema.json
  Tree document;              // file:///mem/document.json
  std::optional<Tree> other;  // file:///mem/other.json, which the schema may refer to
};

struct Shape {
  // The document is one array of 2 to 3 MiB under an "items" schema: large
  // enough for the walk to hand its second half to a second worker.
  bool largeArray = false;
};

// Large arrays also come now and then without being asked for.
Pair generatePair(Entropy& choices, Shape shape = {});

}  // namespace vmfv::differential
