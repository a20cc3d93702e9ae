/*
 * Checks how a reference is parsed, classified and resolved against a base. The parse tests run a
 * text through both Reference::parse and the yes/no walk Reference::parses, which must accept and
 * refuse the same texts. Further tables cover the flags that depend on the path style, and the
 * tokens that a fragment yields as a pointer. The resolve tests share expectResolved, which
 * compares text forms, so a difference that the text form drops does not show there.
 */
#include "uri/reference.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vmfv::uri {
namespace {

struct PartsCase {
  const char* text;
  const char* scheme;
  bool hasAuthority;
  const char* user;
  // Includes the port and its colon, as in "host:8080" or "host:", and keeps the brackets of
  // "[::1]:80". Unlike the scheme it keeps its letter case.
  const char* host;
  // Decoded, while rawPath keeps the escapes as written: "/a%2fb+c" gives the path "/a/b+c". A '+'
  // stays a plus sign here, unlike in pathFromFileUrl.
  const char* path;
  const char* rawPath;
  // What follows the scheme when it does not start with a slash: "urn:example:thing" gives
  // "example:thing" and leaves path and rawPath empty.
  const char* opaque;
  const char* query;
  // Decoded and without the '#': "#%25%23" gives "%#", which the text form has to escape again.
  const char* fragment;
  const char* textForm;
};

// Each row is checked three ways: the parts from parse, the slices from parses, and a second parse
// of the text form.
TEST(ReferenceParse, SplitsIntoPartsAndWritesTheTextForm) {
  const PartsCase cases[] = {
      {"http://json-schema.org/draft-07/schema#", "http", true, "", "json-schema.org", "/draft-07/schema",
       "/draft-07/schema", "", "", "", "http://json-schema.org/draft-07/schema"},
      {"HTTP://Example.COM/a", "http", true, "", "Example.COM", "/a", "/a", "", "", "", "http://Example.COM/a"},
      {"file:///home/ann/feed.json", "file", true, "", "", "/home/ann/feed.json", "/home/ann/feed.json", "", "",
       "", "file:///home/ann/feed.json"},
      {"file:///C:/feeds/my%20feed.json", "file", true, "", "", "/C:/feeds/my feed.json",
       "/C:/feeds/my%20feed.json", "", "", "", "file:///C:/feeds/my%20feed.json"},
      {"file://///server/share/feed.json", "file", true, "", "", "///server/share/feed.json",
       "///server/share/feed.json", "", "", "", "file://///server/share/feed.json"},
      {"file:/home/ann/a.json", "file", false, "", "", "/home/ann/a.json", "/home/ann/a.json", "", "", "",
       "file:/home/ann/a.json"},
      {"urn:example:thing", "urn", false, "", "", "", "", "example:thing", "", "", "urn:example:thing"},
      {"mailto:ann@example.com?subject=x", "mailto", false, "", "", "", "", "ann@example.com", "subject=x", "",
       "mailto:ann@example.com?subject=x"},
      {"other.json#/definitions/a", "", false, "", "", "other.json", "other.json", "", "", "/definitions/a",
       "other.json#/definitions/a"},
      {"#/definitions/a%20b", "", false, "", "", "", "", "", "", "/definitions/a b", "#/definitions/a%20b"},
      {"#%25%23", "", false, "", "", "", "", "", "", "%#", "#%25%23"},
      {"http://user:pw@host:8080/p?q=1&r#f", "http", true, "user:pw", "host:8080", "/p", "/p", "", "q=1&r", "f",
       "http://user:pw@host:8080/p?q=1&r#f"},
      {"http://[::1]:80/x", "http", true, "", "[::1]:80", "/x", "/x", "", "", "", "http://[::1]:80/x"},
      {"http://host:/x", "http", true, "", "host:", "/x", "/x", "", "", "", "http://host:/x"},
      {"//host/x", "", true, "", "host", "/x", "/x", "", "", "", "//host/x"},
      {"http://host", "http", true, "", "host", "", "", "", "", "", "http://host"},
      {"http:", "http", false, "", "", "", "", "", "", "", "http:"},
      {"", "", false, "", "", "", "", "", "", "", ""},
      // Empty query and fragment are never written back.
      {"http://h/p?#", "http", true, "", "h", "/p", "/p", "", "", "", "http://h/p"},
      // What a URI may not hold raw is escaped in the text form; escapes as
      // written stay as written.
      {"a b/c d.json", "", false, "", "", "a b/c d.json", "a b/c d.json", "", "", "", "a%20b/c%20d.json"},
      {"http://h/\xC3\xA9?x y", "http", true, "", "h", "/\xC3\xA9", "/\xC3\xA9", "", "x y", "",
       "http://h/%C3%A9?x%20y"},
      {"http://h/a%2fb+c", "http", true, "", "h", "/a/b+c", "/a%2fb+c", "", "", "", "http://h/a%2fb+c"},
      {"http://h/[x]\\y\"", "http", true, "", "h", "/[x]\\y\"", "/[x]\\y\"", "", "", "", "http://h/%5Bx%5D%5Cy%22"},
      // Letters beyond ASCII pass in a host name.
      {"http://b\xC3\xBC" "cher.example/", "http", true, "", "b\xC3\xBC" "cher.example", "/", "/", "", "", "",
       "http://b\xC3\xBC" "cher.example/"},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Reference> ref = Reference::parse(c.text);
    ASSERT_TRUE(ref.ok()) << ref.message();
    const Url& url = ref.value().url();
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.hasAuthority, c.hasAuthority);
    EXPECT_EQ(url.user, c.user);
    // Derived from the expected user, so a row cannot describe a user that is present but empty.
    EXPECT_EQ(url.hasUser, *c.user != '\0');
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.rawPath, c.rawPath);
    EXPECT_EQ(url.opaque, c.opaque);
    EXPECT_EQ(url.query, c.query);
    EXPECT_EQ(url.fragment, c.fragment);
    EXPECT_EQ(ref.value().text(), c.textForm);

    // The yes/no walk agrees and hands out the parts still escaped.
    UrlSlices slices;
    ASSERT_TRUE(Reference::parses(c.text, &slices));
    EXPECT_EQ(slices.rawPath, c.rawPath);
    EXPECT_EQ(slices.opaque, c.opaque);
    EXPECT_EQ(slices.host, c.host);
    EXPECT_EQ(slices.query, c.query);
    EXPECT_EQ(slices.scheme.size(), std::string_view(c.scheme).size());

    // The text form is a fixed point: it is the key of a loaded document,
    // and a key read back must find the same document.
    Result<Reference> again = Reference::parse(ref.value().text());
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(again.value().text(), c.textForm);
  }
}

// Dropping the fragment must leave the query in place.
TEST(ReferenceParse, TextWithoutFragment) {
  Result<Reference> ref = Reference::parse("http://h/s.json?v=1#/definitions/a");
  ASSERT_TRUE(ref.ok());
  EXPECT_EQ(ref.value().textWithoutFragment(), "http://h/s.json?v=1");
  Reference bare = ref.value().withoutFragment();
  EXPECT_EQ(bare.text(), "http://h/s.json?v=1");
  EXPECT_TRUE(bare.pointer().empty());
  // withoutFragment returned a separate reference, so the original still has its two tokens,
  // "definitions" and "a".
  EXPECT_EQ(ref.value().pointer().size(), 2u);
}

// The message quotes the whole text and then names the offending piece. The port begins at the
// last colon of the host: "a:80:b" fails on ":b", while "a:b:80" has a valid port and fails on the
// colon left in "a:b". After a bracketed host everything behind ']' counts as port, so "[::1]x"
// reports "x". A colon in "1a:b/c" ends no scheme, since a scheme cannot start with a digit, and
// is refused as part of the first path segment.
TEST(ReferenceParse, FailureTexts) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {":foo", R"(parse ":foo": missing protocol scheme)"},
      {"http://host:x/", R"(parse "http://host:x/": invalid port ":x" after host)"},
      {"http://host:80x", R"(parse "http://host:80x": invalid port ":80x" after host)"},
      {"http://a:80:b/", R"(parse "http://a:80:b/": invalid port ":b" after host)"},
      {"http://a:b:80/", R"(parse "http://a:b:80/": invalid character ":" in host name)"},
      {"http://[::1]x/", R"(parse "http://[::1]x/": invalid port "x" after host)"},
      {"http://[::1]:y/", R"(parse "http://[::1]:y/": invalid port ":y" after host)"},
      {"http://[::1/x", R"(parse "http://[::1/x": missing ']' in host)"},
      {"http://h/%zz", R"(parse "http://h/%zz": invalid URL escape "%zz")"},
      {"http://h/a%4", R"(parse "http://h/a%4": invalid URL escape "%4")"},
      {"a%", R"(parse "a%": invalid URL escape "%")"},
      {"x.json#/a%g1", R"(parse "x.json#/a%g1": invalid URL escape "%g1")"},
      {"http://h/?a=%x", R"(parse "http://h/?a=%x": invalid URL escape "%x")"},
      {"http://h%2/", R"(parse "http://h%2/": invalid URL escape "%2")"},
      {"urn:a%zz", R"(parse "urn:a%zz": invalid URL escape "%zz")"},
      {"http://ho st/", R"(parse "http://ho st/": invalid character " " in host name)"},
      {"http://a\"b/", R"(parse "http://a\"b/": invalid character "\"" in host name)"},
      {"http://[::1 ]/", R"(parse "http://[::1 ]/": invalid character " " in host name)"},
      {"http://us er@h/", R"(parse "http://us er@h/": invalid userinfo)"},
      {"http://h/\x01", R"(parse "http://h/\x01": invalid control character in URL)"},
      {"a\nb", R"(parse "a\nb": invalid control character in URL)"},
      {"1a:b/c", R"(parse "1a:b/c": first path segment in URL cannot contain colon)"},
      {"x y:z", R"(parse "x y:z": first path segment in URL cannot contain colon)"},
      // Unassigned (U+0378) is not printable; a character of Unicode 15 (U+1F6DC) is.
      {"http://h/\xCD\xB8\xF0\x9F\x9B\x9C%zz",
       "parse \"http://h/\\u0378\xF0\x9F\x9B\x9C%zz\": invalid URL escape \"%zz\""},
      {"http://h:\xCD\xB8/", R"(parse "http://h:\u0378/": invalid port ":\u0378" after host)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Reference> ref = Reference::parse(c.text);
    ASSERT_FALSE(ref.ok()) << ref.value().text();
    EXPECT_EQ(ref.message(), c.message);
    // Called without slices, since only the verdict matters here.
    EXPECT_FALSE(Reference::parses(c.text));
  }
}

// Stands apart from the table above because a const char* text would end at the NUL and never show
// it to the parser.
TEST(ReferenceParse, ControlBytesAreRefusedEvenNul) {
  std::string text("a.json", 6);
  text.push_back('\0');
  Result<Reference> ref = Reference::parse(text);
  ASSERT_FALSE(ref.ok());
  EXPECT_EQ(ref.message(), R"(parse "a.json\x00": invalid control character in URL)");
  EXPECT_FALSE(Reference::parses(text));
}

TEST(ReferenceFlags, FullUrlFileSchemeFullFilePathCanonical) {
  const struct {
    const char* text;
    bool fullUrl, fileScheme, fullFilePath, canonical;
  } cases[] = {
      {"https://feeds.example/docs/static/feed.schema.json", true, false, true, true},
      {"http://example.com", true, false, false, true},
      {"http:///x", false, false, true, false},
      {"file:///home/ann/a.json", false, true, true, true},
      {"file:/home/ann/a.json", false, true, true, true},
      {"file://host/x.json", true, true, true, true},
      {"file:a.json", false, true, false, false},
      {"file://", false, true, false, false},
      {"urn:example:thing", false, false, false, false},
      {"other.json", false, false, false, false},
      {"/abs/other.json", false, false, true, false},
      {"#/definitions/a", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Reference> ref = Reference::parse(c.text);
    ASSERT_TRUE(ref.ok()) << ref.message();
    EXPECT_EQ(ref.value().isFullUrl(), c.fullUrl);
    EXPECT_EQ(ref.value().isFileScheme(), c.fileScheme);
    EXPECT_EQ(ref.value().hasFullFilePath(PathStyle::kPosix), c.fullFilePath);
    EXPECT_EQ(ref.value().isCanonical(PathStyle::kPosix), c.canonical);
  }
}

TEST(ReferenceFlags, FullFilePathUnderDriveLetters) {
  const struct {
    const char* text;
    bool driveLetter;
  } cases[] = {
      {"file:///C:/feeds/feed.json", true},
      {"file:///c:/feeds/my%20feed.json", true},
      {"file:///C:%5Cfeeds%5Cfeed.json", true},
      {"file://///server/share/feed.json", true},
      {"file://C:/feeds/feed.json", true},  // host "C:" followed by the path
      {"file:///feeds/feed.json", false},
      {"file:///C:feed.json", false},
      {"file://server/share/feed.json", false},
      {"file:///", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Reference> ref = Reference::parse(c.text);
    ASSERT_TRUE(ref.ok()) << ref.message();
    EXPECT_EQ(ref.value().hasFullFilePath(PathStyle::kDriveLetter), c.driveLetter);
    EXPECT_EQ(ref.value().isCanonical(PathStyle::kDriveLetter), c.driveLetter);
  }
}

// Drive-letter style takes either a letter, a colon and a slash of either kind, or two slashes
// with a server and a share. "1:\\feeds" fails for its digit, and "\\\\server\\" and "\\\\\\share"
// fail because the share or the server is empty. "//server/share" is absolute in both styles.
TEST(IsAbsolutePath, BothStyles) {
  const struct {
    const char* path;
    bool posix, driveLetter;
  } cases[] = {
      {"/home/ann", true, false},
      {"C:\\feeds", false, true},
      {"C:/feeds", false, true},
      {"z:\\", false, true},
      {"C:feeds", false, false},
      {"1:\\feeds", false, false},
      {"\\\\server\\share\\a.json", false, true},
      {"//server/share", true, true},
      {"\\\\server", false, false},
      {"\\\\server\\", false, false},
      {"\\\\\\share", false, false},
      {"feeds\\a.json", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isAbsolutePath(c.path, PathStyle::kPosix), c.posix);
    EXPECT_EQ(isAbsolutePath(c.path, PathStyle::kDriveLetter), c.driveLetter);
  }
}

// Each slash starts a token, so "#/" yields one empty token and "#/a/" ends with one. The escapes
// "~1" and "~0" stay in the tokens, and whoever uses them has to decode them. A fragment without a
// leading slash gives no tokens, which makes "#foo" look the same as "#" through pointer() alone.
TEST(ReferencePointer, TokensOfAFragmentThatIsAPointer) {
  const struct {
    const char* text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"#/definitions/a~1b/~0c", {"definitions", "a~1b", "~0c"}},
      {"x.json#/items/0", {"items", "0"}},
      {"#/", {""}},
      {"#/a/", {"a", ""}},
      {"#//", {"", ""}},
      {"#/a%2Fb%20c", {"a", "b c"}},  // the fragment is decoded before it is split
      {"#foo", {}},
      {"#", {}},
      {"", {}},
      {"http://h/a/b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Reference> ref = Reference::parse(c.text);
    ASSERT_TRUE(ref.ok()) << ref.message();
    EXPECT_EQ(ref.value().pointer(), c.tokens);
  }
}

// A reference and the text form it must have once resolved against the base of its table.
struct ResolveCase {
  const char* ref;
  const char* expected;
};

// Parses the base once and resolves the rows from begin up to, but not including, end. A failed
// ASSERT leaves only this helper, so a test with several tables still runs the next one.
void expectResolved(const char* baseText, const ResolveCase* begin, const ResolveCase* end) {
  Result<Reference> base = Reference::parse(baseText);
  ASSERT_TRUE(base.ok()) << base.message();
  for (const ResolveCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(std::string(baseText) + " + " + c->ref);
    Result<Reference> ref = Reference::parse(c->ref);
    ASSERT_TRUE(ref.ok()) << ref.message();
    EXPECT_EQ(base.value().resolve(ref.value()).text(), c->expected);
  }
}

// RFC 3986 section 5.4.1.
TEST(ReferenceResolve, Rfc3986NormalExamples) {
  // The base path is "/b/c/d;p", and a relative path replaces its last segment: "g" gives
  // "/b/c/g". How much of the base survives depends on what the reference brings: "#s" keeps path
  // and query, "?y" keeps the path alone, "/g" keeps the host, and "//g" only the scheme.
  const ResolveCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  expectResolved("http://a/b/c/d;p?q", std::begin(cases), std::end(cases));
}

// RFC 3986 section 5.4.2 (strict parser for "http:g").
TEST(ReferenceResolve, Rfc3986AbnormalExamples) {
  // A ".." above the root is dropped: two of them use up "/b/c/", and the third in "../../../g"
  // has no effect. Dots count only as whole path segments, so "g.." is an ordinary name and
  // "?y/../x" stays as written. "http:g" has a scheme of its own and takes nothing from the base.
  const ResolveCase cases[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  expectResolved("http://a/b/c/d;p?q", std::begin(cases), std::end(cases));
}

TEST(ReferenceResolve, SchemaReferences) {
  // The base's query survives only where the reference has neither path nor query, as with
  // "#/definitions/a"; "other.json" drops "?v=2". The base's own fragment does not appear in any
  // result.
  const ResolveCase fileBase[] = {
      {"other.json#/definitions/a", "file:///schemas/other.json#/definitions/a"},
      {"#/definitions/a", "file:///schemas/feed.json?v=2#/definitions/a"},
      {"sub/x%20y.json", "file:///schemas/sub/x%20y.json"},
      {"../up.json", "file:///up.json"},
      {"https://feeds.example/s.json", "https://feeds.example/s.json"},
      // An empty '?' is a query, even though the text form drops it.
      {"?", "file:///schemas/feed.json"},
  };
  expectResolved("file:///schemas/feed.json?v=2#/ignored", std::begin(fileBase), std::end(fileBase));

  // The base path is empty, so merging has to supply the slash between host and "a.json"; an empty
  // reference adds none.
  const ResolveCase hostOnly[] = {
      {"a.json", "http://h/a.json"},
      {"", "http://h"},
  };
  expectResolved("http://h", std::begin(hostOnly), std::end(hostOnly));

  // An opaque base has no path to merge with. A fragment replaces "#top", and an empty reference
  // removes it.
  const ResolveCase opaqueBase[] = {
      {"#item", "urn:example:root#item"},
      {"", "urn:example:root"},
      {"http://h/x", "http://h/x"},
  };
  expectResolved("urn:example:root#top", std::begin(opaqueBase), std::end(opaqueBase));

  // Removing dot segments can leave a path that begins with "//"; without an
  // authority it must not be read back as one.
  const ResolveCase noAuthority[] = {
      {"/.//x", "file:/.//x"},
  };
  expectResolved("file:/a/b", std::begin(noAuthority), std::end(noAuthority));
}

// The base has two directories, "/a/b/", so the first two steps reach the root and the other 19998
// must be dropped without changing the result.
TEST(ReferenceResolve, LongDotChainsStayCorrect) {
  std::string ups;
  for (int i = 0; i < 20000; ++i) ups += "../";
  Result<Reference> base = Reference::parse("http://h/a/b/c");
  Result<Reference> ref = Reference::parse(ups + "x");
  // Both are checked first, since the next line reads the value of each.
  ASSERT_TRUE(base.ok() && ref.ok());
  EXPECT_EQ(base.value().resolve(ref.value()).text(), "http://h/x");
}

}  // namespace
}  // namespace vmfv::uri
