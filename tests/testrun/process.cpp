// The parts of running programs that are the same on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testrun/process.h"

namespace vmfv::testrun::internal {

void failTimeLimit(const std::string& binary, const std::vector<std::string>& args, int seconds) {
  std::string command = binary;
  for (const std::string& a : args) command += " " + a;
  ADD_FAILURE() << "still running after the time limit of " << seconds << " s, and killed: " << command;
}

}  // namespace vmfv::testrun::internal
