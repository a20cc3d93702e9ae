#include "support/platform/large_pages.h"

namespace vmfv::platform {

// Windows gives large pages only to accounts that hold the privilege to lock
// pages in memory, which a console program run by a user does not; malloc
// takes blocks this large from the system directly anyway.
LargeBlock allocateLargeBlock(size_t) { return {}; }

void releaseLargeBlock(const LargeBlock&) {}

}  // namespace vmfv::platform
