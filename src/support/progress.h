// How far the current stage of a run has read its text, for a progress line.
//
// The readings of a large text (the syntax check, the formatted copy, the
// walk, the location of violations) report through their page window, once
// per window move (every few megabytes), and the display reads a snapshot
// now and then from a thread of its own. Both sides are a handful of atomic
// operations, so reporting costs the readings nothing measurable, and
// walkers on several threads may report at once.
//
//   progress::beginStage("checking syntax", feed.size());
//   ... progress::advance(bytes) as the reading moves on ...
//   progress::Snapshot s = progress::snapshot();   // "checking syntax", 120 MB of 900 MB
#pragma once

#include <cstdint>

namespace vmfv::progress {

// Starts a stage that reads `total` bytes; the count starts again from 0.
// `name` must have static storage ("validating").
void beginStage(const char* name, uint64_t total);

// Adds bytes that a reading of the current stage has passed.
void advance(uint64_t bytes);

struct Snapshot {
  const char* stage = nullptr;  // nullptr before the first stage
  uint64_t done = 0;            // may pass total when readings overlap; shown clamped
  uint64_t total = 0;
  uint64_t serial = 0;          // changes with each stage
};

Snapshot snapshot();

}  // namespace vmfv::progress
