// Fuzz entry for the URL parser, the resolver, the quoting of texts and the
// file URL functions. Besides "no crash, no hang", it checks the properties
// the schema store relies on:
//   - a text form parses again and is its own text form (store keys are stable);
//   - a resolved reference has a text form with the same property;
//   - every path comes back exactly from its file URL, in both path styles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/quote.h"
#include "uri/file_url.h"
#include "uri/reference.h"

namespace {

using vmfv::uri::fileUrlFromPath;
using vmfv::uri::pathFromFileUrl;
using vmfv::PathStyle;
using vmfv::quoteText;
using vmfv::uri::Reference;

// Inputs far beyond any real reference only slow the search down.
constexpr size_t kMaxInput = 1 << 14;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkStableText(const Reference& ref) {
  const std::string text = ref.text();
  vmfv::Result<Reference> again = Reference::parse(text);
  check(again.ok());
  check(again.value().text() == text);
  check(again.value().pointer() == ref.pointer());
}

void checkFileUrlRoundTrip(const std::string& path, PathStyle style) {
  const std::string url = fileUrlFromPath(path, style);
  vmfv::Result<Reference> ref = Reference::parse(url);
  check(ref.ok());
  check(ref.value().text() == url);
  vmfv::Result<std::string> back = pathFromFileUrl(ref.value().text(), style);
  check(back.ok());
  check(back.value() == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string quoted = quoteText(text);
  check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');

  (void)pathFromFileUrl(text, PathStyle::kPosix);
  (void)pathFromFileUrl(text, PathStyle::kDriveLetter);

  // The separators of the other style are name bytes in a POSIX path.
  std::string posixPath = "/";
  posixPath.append(text);
  checkFileUrlRoundTrip(posixPath, PathStyle::kPosix);
  std::string windowsPath = "C:\\";
  for (char c : text) windowsPath.push_back(c == '/' ? '\\' : c);
  checkFileUrlRoundTrip(windowsPath, PathStyle::kDriveLetter);

  vmfv::Result<Reference> ref = Reference::parse(text);
  if (!ref.ok()) {
    check(ref.message().rfind("parse \"", 0) == 0);
    return 0;
  }
  checkStableText(ref.value());
  (void)ref.value().isCanonical(PathStyle::kPosix);
  (void)ref.value().isCanonical(PathStyle::kDriveLetter);

  static const char* const kBases[] = {"http://a/b/c/d;p?q", "file:///schemas/feed.json", "urn:example:root",
                                       "http://h", "a/b"};
  for (const char* baseText : kBases) {
    vmfv::Result<Reference> base = Reference::parse(baseText);
    check(base.ok());
    checkStableText(base.value().resolve(ref.value()));
  }
  checkStableText(ref.value().resolve(ref.value()));
  return 0;
}
