/*
 * Hands out two paths fixed at compile time through macros; the build stops when either macro is
 * missing.
 */
#include "testrun/paths.h"

#if !defined(VMFV_TEST_SOURCE_DIR) || !defined(VMFV_TEST_TOOL_BINARY)
#error "VMFV_TEST_SOURCE_DIR and VMFV_TEST_TOOL_BINARY must name the source tree and the built tool"
#endif

namespace vmfv::testrun {

std::string sourceDir() { return VMFV_TEST_SOURCE_DIR; }

std::string toolBinary() { return VMFV_TEST_TOOL_BINARY; }

}  // namespace vmfv::testrun
