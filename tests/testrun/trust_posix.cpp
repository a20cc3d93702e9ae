/*
 * Changes no root: construction sets failure() and leaves nothing to undo.
 */
#include "testrun/trust.h"

namespace vmfv::testrun {

TrustedRoot::TrustedRoot(const std::string&)
    : failure_("the system's trusted roots are the administrator's to change") {}

TrustedRoot::~TrustedRoot() = default;

}  // namespace vmfv::testrun
