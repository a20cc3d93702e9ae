#include <windows.h>
#include <shellapi.h>

#include "support/platform/arguments.h"
#include "support/platform/utf16.h"

namespace vmfv::platform {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Out of memory before the run began: the C runtime's split, in the
    // system's code page, is all there is.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
  }
  args.reserve(count > 1 ? static_cast<size_t>(count - 1) : 0);
  for (int i = 1; i < count; ++i) {
    const auto* units = reinterpret_cast<const char16_t*>(wide[i]);
    args.push_back(utf8FromUtf16(units));
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace vmfv::platform
