// Names for the temporary files that are made next to a file being replaced.
#pragma once

#include <cstdint>
#include <string>

namespace vmfv::internal {

// Eight letters and digits that no other writer is likely to pick, from the
// process id, the clock and a counter; creating the file exclusively settles
// any collision.
std::string randomNameSuffix(uint64_t processId);

}  // namespace vmfv::internal
