// A certificate among the system's trusted roots for the length of a test.
//
//   TrustedRoot root(pemFile);
//   if (!root.failure().empty()) GTEST_SKIP() << root.failure();
//   ... a server with that certificate is trusted here ...
//   // gone from the roots again when `root` goes
//
// Only where a test may change the roots without asking anyone: under Wine,
// in the Wine prefix of the test run (the current user's Root store). On
// Windows itself the system asks the user first, and on Linux the roots
// belong to the administrator; there failure() says so.
#pragma once

#include <string>

namespace vmfv::testrun {

class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& pemFile);
  ~TrustedRoot();
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;

  // Empty when the certificate is trusted now; otherwise why not.
  const std::string& failure() const { return failure_; }

 private:
  std::string failure_;
  std::string thumbprint_;  // SHA-1 of the certificate, upper-case hex, once added
};

}  // namespace vmfv::testrun
