/*
 * Checks the conversion between file paths and file URLs in both path styles. Tables of fixed
 * cases pin down each direction and the error texts for broken escapes. The last test then joins
 * the two directions with Reference::parse, so that a path has to come back byte for byte after
 * passing through the text form of a reference. It does this for a list of awkward names and for
 * 500 generated ones.
 */
#include "uri/file_url.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "uri/reference.h"

namespace vmfv::uri {
namespace {

// Bytes other than ASCII letters, digits and a few marks are escaped one by one, so the two UTF-8
// bytes C3 A9 become "%C3%A9". A backslash is a name byte for kPosix and turns into "%5C", but a
// separator for kDriveLetter, where it turns into "/".
TEST(FileUrlFromPath, BothStyles) {
  const struct {
    std::string path;
    PathStyle style;
    const char* url;
  } cases[] = {
      {"/home/ann/feed.json", PathStyle::kPosix, "file:///home/ann/feed.json"},
      {"/a b#c%d+e?f\\g", PathStyle::kPosix, "file:///a%20b%23c%25d%2Be%3Ff%5Cg"},
      {"/x-y.z_w~v:u", PathStyle::kPosix, "file:///x-y.z_w~v:u"},
      {"/caf\xC3\xA9", PathStyle::kPosix, "file:///caf%C3%A9"},
      {std::string("/a\0b\x7f", 5), PathStyle::kPosix, "file:///a%00b%7F"},
      {"/a;b=c&d'e(f)*!$,@", PathStyle::kPosix, "file:///a%3Bb%3Dc%26d%27e%28f%29%2A%21%24%2C%40"},
      {"C:\\feeds\\feed.json", PathStyle::kDriveLetter, "file:///C:/feeds/feed.json"},
      {"C:\\feeds\\my feed.json", PathStyle::kDriveLetter, "file:///C:/feeds/my%20feed.json"},
      {"\\\\server\\share\\feed.json", PathStyle::kDriveLetter, "file://///server/share/feed.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(fileUrlFromPath(c.path, c.style), c.url);
  }
}

// A bare '+' decodes to a space, which is why fileUrlFromPath has to write a real plus sign as
// "%2B". Hex digits are accepted in either case.
TEST(PathFromFileUrl, DecodesAsAQueryComponent) {
  const struct {
    const char* url;
    PathStyle style;
    const char* path;
  } cases[] = {
      {"file:///home/ann/feed.json", PathStyle::kPosix, "/home/ann/feed.json"},
      {"file:///data/a+b.json", PathStyle::kPosix, "/data/a b.json"},
      {"file:///a%2bb%2B%7e%7E", PathStyle::kPosix, "/a+b+~~"},
      {"file:/home/ann/a.json", PathStyle::kPosix, "/home/ann/a.json"},
      {"file:///C:/feeds/feed.json", PathStyle::kDriveLetter, "C:\\feeds\\feed.json"},
      {"file://///server/share/feed.json", PathStyle::kDriveLetter, "\\\\server\\share\\feed.json"},
      {"file:///C:/my%20feed+1.json", PathStyle::kDriveLetter, "C:\\my feed 1.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Result<std::string> path = pathFromFileUrl(c.url, c.style);
    ASSERT_TRUE(path.ok()) << path.message();
    EXPECT_EQ(path.value(), c.path);
  }
}

// The message quotes the '%' with at most two bytes after it: "%zz.json" is reported as "%zz", and
// at the end of the text only "%4" or "%" is left to quote.
TEST(PathFromFileUrl, BadEscapes) {
  const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"file:///a%zz.json", R"(invalid URL escape "%zz")"},
      {"file:///a%4", R"(invalid URL escape "%4")"},
      {"file:///a%", R"(invalid URL escape "%")"},
      {"file:///a%\"b", R"(invalid URL escape "%\"b")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Result<std::string> path = pathFromFileUrl(c.url);
    ASSERT_FALSE(path.ok()) << path.value();
    EXPECT_EQ(path.message(), c.message);
  }
}

// Every absolute path survives the whole trip a source takes: made into a
// file URL, parsed as a reference, written as its text form (the store key)
// and turned back into a path by the loader.
TEST(FileUrlRoundTrip, ExactPathBackForBothStyles) {
  // The name with a NUL is given its length of 8, since a plain literal would end at the NUL.
  const std::string awkward[] = {
      "my feed", "a#b", "100%", "a+b", "what?", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "%41", "+",
      "..", ".", "a:b", "~x", "[1]", "semi;colon", "q\"uote", std::string("nul\0byte", 8), "tab\there",
      "line\nfeed", "\x7f", "\xFF\xFE", "%2F", "a%20b",
  };
  std::mt19937 random(20240501);  // fixed seed: the same paths every run
  auto randomName = [&random] {
    std::string name;
    // A length of 1 to 12, so a generated name is never empty.
    size_t length = 1 + random() % 12;
    for (size_t i = 0; i < length; ++i) {
      auto byte = static_cast<char>(random() % 256);
      // Under kDriveLetter a '/' inside a name would come back as a backslash and fail the
      // comparison.
      if (byte == '/' || byte == '\\') byte = '_';  // separators are structure, not name bytes
      name.push_back(byte);
    }
    return name;
  };

  std::vector<std::string> names(std::begin(awkward), std::end(awkward));
  for (int i = 0; i < 500; ++i) names.push_back(randomName());

  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // Pairs each name with another part of the list: i = 0 puts "my feed" beside names[3], "a+b",
    // giving "/my feed/a+b.json".
    const std::string& other = names[(i * 7 + 3) % names.size()];
    const struct {
      std::string path;
      PathStyle style;
    } paths[] = {
        {"/" + name + "/" + other + ".json", PathStyle::kPosix},
        {"/" + name, PathStyle::kPosix},
        {"C:\\" + name + "\\" + other + ".json", PathStyle::kDriveLetter},
        {"\\\\server\\" + name + "\\" + other, PathStyle::kDriveLetter},
    };
    for (const auto& p : paths) {
      SCOPED_TRACE(quoteText(p.path));
      std::string url = fileUrlFromPath(p.path, p.style);
      Result<Reference> ref = Reference::parse(url);
      ASSERT_TRUE(ref.ok()) << ref.message();
      EXPECT_TRUE(ref.value().isFileScheme());
      EXPECT_TRUE(ref.value().isCanonical(p.style));
      // Parsing must leave the escapes as fileUrlFromPath wrote them, because the path is decoded
      // from this text and not from url.
      EXPECT_EQ(ref.value().text(), url);
      Result<std::string> back = pathFromFileUrl(ref.value().text(), p.style);
      ASSERT_TRUE(back.ok()) << back.message();
      EXPECT_EQ(back.value(), p.path);
    }
  }
}

}  // namespace
}  // namespace vmfv::uri
