/*
 * Runs SourceLoader against an in-memory file system and HTTP client, so each expected document or
 * error text comes from data that the test itself sets up. A test fills the fakes' maps, calls
 * load(), and then checks both the result and the fakes' logs of paths and URLs. The logs show
 * which route a source took: file, HTTP, or a built-in meta-schema that touches neither. Two tests
 * work without the fixture: one compares the embedded meta-schemas with the source tree, the other
 * checks the configured default location.
 */
#include "validation/sources/loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/build_config.h"
#include "testrun/paths.h"

namespace vmfv::sources {
namespace {

// Serves reads from a map and logs each requested path before the lookup, so failed reads are
// logged too. Paths are POSIX style and come back from makeAbsolute unchanged, so map keys must
// equal the decoded path exactly. The write operations fail, which makes an unexpected write show
// up as an error.
class FakeFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // Mutable because readFile is const in the interface but still has to log the call.
  mutable std::vector<std::string> reads;

  PathStyle pathStyle() const override { return PathStyle::kPosix; }
  Result<std::string> makeAbsolute(std::string_view path) const override { return std::string(path); }
  Result<std::string> readFile(const std::string& path) const override {
    reads.push_back(path);
    auto it = files.find(path);
    // The first failure case of FileFailuresAndDecodeFailures expects this text from load() word
    // for word, so the two must change together.
    if (it == files.end()) return Status::failure("open " + path + ": no such file or directory");
    return it->second;
  }
  Status createDirectories(const std::string&) const override { return Status::failure("not used"); }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string&) const override {
    return Status::failure("not used");
  }
};

// Answers from a map keyed by the exact URL text and logs each URL before the lookup. An unknown
// URL fails like a host that cannot be resolved, so a test can prove that a fetch was tried
// without preparing an answer.
class FakeHttpClient final : public HttpClient {
 public:
  std::map<std::string, Result<HttpResponse>> answers;
  std::vector<std::string> requests;

  Result<HttpResponse> get(const std::string& url) override {
    requests.push_back(url);
    auto it = answers.find(url);
    if (it == answers.end()) return Status::failure("lookup failed: no such host");
    return it->second;
  }
};

HttpResponse response(int status, std::string statusText, std::string body = {}) {
  HttpResponse r;
  r.status = status;
  r.statusText = std::move(statusText);
  r.body = std::move(body);
  return r;
}

// Binary mode keeps line endings as they are on disk, which the byte comparison needs. A file that
// cannot be opened gives an empty string, not an error, so the caller has to check for that.
std::string readSourceFile(const std::string& relative) {
  std::ifstream in(vmfv::testrun::sourceDir() + "/" + relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The loader's wording of an answer other than 200, shown as it comes.
std::string statusWording(std::string_view statusText) { return "status " + std::string(statusText); }

// Googletest builds a new fixture for each test, so maps and logs start empty every time; within a
// test, loops over cases must clear the logs themselves.
class SourceLoaderTest : public ::testing::Test {
 protected:
  FakeFileSystem fs_;
  FakeHttpClient http_;
  // Must stay below fs_ and http_: members are constructed in declaration order, and the loader is
  // built from both. Tests fill the fakes afterwards, and the loader sees those later entries.
  SourceLoader loader_{fs_, http_, statusWording};
};

// The path is percent-decoded after the fragment is split off: %23 becomes a '#' inside the file
// name, while a bare '#' ends the path. The scheme matches in either case, and one slash after
// "file:" works like three.
TEST_F(SourceLoaderTest, FileUrlsOpenTheDecodedPath) {
  fs_.files["/schemas/my schema#1.json"] = R"({"title": "spaced"})";
  fs_.files["/data/a b.json"] = R"({"title": "plus"})";
  const struct {
    const char* source;
    const char* path;
    const char* title;
  } cases[] = {
      {"file:///schemas/my%20schema%231.json", "/schemas/my schema#1.json", "spaced"},
      // The fragment is the caller's business: the whole document is loaded.
      {"file:///schemas/my%20schema%231.json#/definitions/x", "/schemas/my schema#1.json", "spaced"},
      // A literal '+' written in a schema is decoded as a space.
      {"file:///data/a+b.json", "/data/a b.json", "plus"},
      {"FILE:///data/a%20b.json", "/data/a b.json", "plus"},
      {"file:/data/a+b.json", "/data/a b.json", "plus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    fs_.reads.clear();
    Result<std::unique_ptr<json::Document>> doc = loader_.load(c.source);
    ASSERT_TRUE(doc.ok()) << doc.message();
    // Compares the whole log, so a second read of the same file would fail as well as a wrong
    // path.
    ASSERT_EQ(fs_.reads, std::vector<std::string>{c.path});
    const json::Value* title = doc.value()->root().find("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->string(), c.title);
  }
  EXPECT_TRUE(http_.requests.empty());
}

// Read and decode errors arrive without a prefix, while a source that cannot be parsed is quoted
// after "parse". Content of nothing but white space counts as empty and gives "EOF"; text that
// breaks off inside a value gives "unexpected EOF".
TEST_F(SourceLoaderTest, FileFailuresAndDecodeFailures) {
  fs_.files["/s/empty.json"] = "";
  fs_.files["/s/blank.json"] = " \n\t ";
  // The raw string ends at the parenthesis, so the file holds {"a": [1, 2 with array and object
  // both left open.
  fs_.files["/s/cut.json"] = R"({"a": [1, 2)";
  fs_.files["/s/comma.json"] = R"({"a": 1,})";
  const struct {
    const char* source;
    const char* message;
  } cases[] = {
      {"file:///s/none.json", "open /s/none.json: no such file or directory"},
      {"file:///s/empty.json", "EOF"},
      {"file:///s/blank.json", "EOF"},
      {"file:///s/cut.json", "unexpected EOF"},
      {"file:///s/comma.json", "invalid character '}' looking for beginning of object key string"},
      {":nothing", R"(parse ":nothing": missing protocol scheme)"},
      {"file:///s/a%zz.json", R"(parse "file:///s/a%zz.json": invalid URL escape "%zz")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Result<std::unique_ptr<json::Document>> doc = loader_.load(c.source);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.message(), c.message);
  }
}

TEST_F(SourceLoaderTest, AnObjectFollowedByOtherTextLoadsAsThatObject) {
  fs_.files["/s/trailing.json"] = R"({"type": "object"} and then some text)";
  Result<std::unique_ptr<json::Document>> doc = loader_.load("file:///s/trailing.json");
  ASSERT_TRUE(doc.ok()) << doc.message();
  ASSERT_NE(doc.value()->root().find("type"), nullptr);
}

// The scheme's case and the fragment don't affect the match, but the rest must be identical:
// https, a trailing slash, an upper-case host, a query or an unknown draft number all lead to a
// fetch.
TEST_F(SourceLoaderTest, MetaSchemaAddressesMatchExactly) {
  const struct {
    const char* source;
    const char* builtinSchema;  // the "$schema" of the built-in copy, or null when fetched
  } cases[] = {
      {"http://json-schema.org/draft-04/schema", "http://json-schema.org/draft-04/schema#"},
      {"http://json-schema.org/draft-06/schema#", "http://json-schema.org/draft-06/schema#"},
      {"http://json-schema.org/draft-07/schema#", "http://json-schema.org/draft-07/schema#"},
      {"http://json-schema.org/draft-07/schema#/definitions/schemaArray", "http://json-schema.org/draft-07/schema#"},
      {"HTTP://json-schema.org/draft-07/schema", "http://json-schema.org/draft-07/schema#"},
      {"https://json-schema.org/draft-07/schema", nullptr},
      {"http://json-schema.org/draft-07/schema/", nullptr},
      {"http://JSON-SCHEMA.ORG/draft-07/schema", nullptr},
      {"http://json-schema.org/draft-07/schema?x=1", nullptr},
      {"http://json-schema.org/draft-05/schema", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    http_.requests.clear();
    Result<std::unique_ptr<json::Document>> doc = loader_.load(c.source);
    if (c.builtinSchema == nullptr) {
      // No answers are prepared here, so a fetched address must fail; the single logged request
      // shows that the failure came from the HTTP route.
      ASSERT_FALSE(doc.ok());
      ASSERT_EQ(http_.requests.size(), 1u);
      continue;
    }
    ASSERT_TRUE(doc.ok()) << doc.message();
    EXPECT_TRUE(http_.requests.empty());
    const json::Value* schema = doc.value()->root().find("$schema");
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->string(), c.builtinSchema);
  }
  EXPECT_TRUE(fs_.reads.empty());
}

TEST(BuiltinMetaSchema, EmbeddedBytesAreThePublishedFiles) {
  const struct {
    const char* address;
    const char* file;
  } cases[] = {
      {"http://json-schema.org/draft-04/schema", "src/validation/sources/metaschemas/draft-04.json"},
      {"http://json-schema.org/draft-06/schema", "src/validation/sources/metaschemas/draft-06.json"},
      {"http://json-schema.org/draft-07/schema", "src/validation/sources/metaschemas/draft-07.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::optional<std::string_view> text = builtinMetaSchema(c.address);
    ASSERT_TRUE(text.has_value());
    std::string expected = readSourceFile(c.file);
    // Stops on a missing or unreadable file, which would otherwise be reported as a difference in
    // content.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(*text, expected);
  }
  // The lookup takes the address without a fragment, and even a bare '#' misses. The draft-06 and
  // draft-07 sources ending in '#' in the test above load only because the loader removes it
  // first.
  EXPECT_FALSE(builtinMetaSchema("http://json-schema.org/draft-07/schema#").has_value());
  EXPECT_FALSE(builtinMetaSchema("").has_value());
}

// Only status 200 gets its body decoded: the 404 and 201 answers carry valid JSON and are still
// refused with the status text. Transport failures are wrapped as Get "url": reason, with the URL
// in its escaped form, so the space in "a b.json" appears as %20.
TEST_F(SourceLoaderTest, HttpAnswers) {
  http_.answers.emplace("https://feeds.example/s.json", response(200, "200 OK", R"({"type": "object"})"));
  http_.answers.emplace("https://feeds.example/empty.json", response(200, "200 OK"));
  http_.answers.emplace("https://feeds.example/html", response(200, "200 OK", "<html>"));
  http_.answers.emplace("https://feeds.example/gone.json", response(404, "404 Not Found", R"({"a": 1})"));
  http_.answers.emplace("https://feeds.example/nothing.json", response(204, "204 No Content"));
  http_.answers.emplace("https://feeds.example/same.json", response(304, "304 Not Modified"));
  http_.answers.emplace("https://feeds.example/created.json", response(201, "201 Created", "{}"));
  const struct {
    const char* source;
    const char* message;  // null: loads
  } cases[] = {
      {"https://feeds.example/s.json#/definitions/a", nullptr},
      {"https://feeds.example/empty.json", "EOF"},
      {"https://feeds.example/html", "invalid character '<' looking for beginning of value"},
      {"https://feeds.example/gone.json", "status 404 Not Found"},
      {"https://feeds.example/nothing.json", "status 204 No Content"},
      {"https://feeds.example/same.json", "status 304 Not Modified"},
      {"https://feeds.example/created.json", "status 201 Created"},
      {"https://nosuch.invalid/a b.json", R"(Get "https://nosuch.invalid/a%20b.json": lookup failed: no such host)"},
      {"other.json", R"(Get "other.json": lookup failed: no such host)"},
  };
  // The request log is deliberately not cleared between cases, because the check after the loop
  // reads its first entry; the s.json case must therefore stay first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Result<std::unique_ptr<json::Document>> doc = loader_.load(c.source);
    if (c.message == nullptr) {
      ASSERT_TRUE(doc.ok()) << doc.message();
    } else {
      ASSERT_FALSE(doc.ok());
      EXPECT_EQ(doc.message(), c.message);
    }
  }
  // The request is for the text form, without the fragment.
  EXPECT_EQ(http_.requests.front(), "https://feeds.example/s.json");
  // Covers "other.json" too: a source without a scheme goes to the HTTP client and is not tried as
  // a local file.
  EXPECT_TRUE(fs_.reads.empty());
}

// The banner shows the configured location and a run without -schema loads
// it: the loader must request that very text.
TEST(DefaultSchemaLocation, IsACanonicalHttpsReferenceThatKeepsItsText) {
  const std::string location = kDefaultSchemaLocation;
  Result<uri::Reference> ref = uri::Reference::parse(location);
  ASSERT_TRUE(ref.ok()) << ref.message();
  // Scheme and path are pinned here, so a change of the configured location has to be repeated in
  // these expectations.
  EXPECT_EQ(ref.value().url().scheme, "https");
  EXPECT_EQ(ref.value().url().path, "/docs/static/feed.schema.json");
  EXPECT_TRUE(ref.value().isCanonical(kNativePathStyle));
  EXPECT_EQ(ref.value().text(), location);
}

}  // namespace
}  // namespace vmfv::sources
