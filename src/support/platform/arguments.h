// The command line, as UTF-8 texts.
//
// POSIX hands a program its arguments as bytes, taken as they are. Windows
// keeps the command line as UTF-16 text; it is split by the C runtime's own
// rules (those of main()'s argv, applied to the wide text) and each argument
// turned into UTF-8 here, once, so that file names in any script reach the
// rest of the program intact.
//
//   int main(int argc, char** argv) {
//     std::vector<std::string> args = platform::commandLineArguments(argc, argv);
#pragma once

#include <string>
#include <vector>

namespace vmfv::platform {

// The arguments after the program's name. argc and argv are main's; Windows
// reads the wide command line instead.
std::vector<std::string> commandLineArguments(int argc, char** argv);

}  // namespace vmfv::platform
