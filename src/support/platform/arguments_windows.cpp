#include <windows.h>

#include "support/platform/arguments.h"
#include "support/platform/utf16.h"

// The C runtime's split of the wide command line (msvcrt.dll, part of every
// Windows): the same rules by which it fills main()'s argv, on UTF-16 text.
// Declared here: the runtime's headers keep it to themselves.
struct VmfvStartupInfo {
  int newMode;
};
extern "C" int __cdecl __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int expandWildcards,
                                      VmfvStartupInfo* startup);

namespace vmfv::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  VmfvStartupInfo startup{0};
  if (::__wgetmainargs(&count, &wide, &environment, 0, &startup) < 0 || wide == nullptr) {
    // Out of memory before the run began: the split of the narrow command
    // line, in the system's code page, is all there is.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  args.reserve(count > 1 ? static_cast<size_t>(count - 1) : 0);
  for (int i = 1; i < count; ++i) {
    args.push_back(utf8FromUtf16(reinterpret_cast<const char16_t*>(wide[i])));
  }
  return args;
}

}  // namespace vmfv::platform
