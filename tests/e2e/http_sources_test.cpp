// Schemas reached over HTTP, through the command line, against a loopback
// server (testrun/loopback.h) that serves files of a temporary directory and
// records every request. Nothing leaves 127.0.0.1: the proxy settings
// of the machine are cleared for every run, and the cases about the built-in
// meta-schemas point the proxy at the same loopback server, so that any
// request the tool makes shows up in its log.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

// The documents the server hands out. A relative "$ref" inside a remote
// document resolves against that document's own address.
const std::vector<File> kServedFiles = {
    {"docs/main.json", R"({"$ref": "sub/child.json"})"},
    {"docs/sub/child.json",
     R"({"properties": {"n": {"$ref": "../types.json#/definitions/num"}, "s": {"$ref": "../types.json#/definitions/str"}}})"},
    {"docs/types.json", R"({"definitions": {"num": {"type": "number", "maximum": 10}, "str": {"type": "string"}}})"},
    {"docs/empty.json", ""},
    {"docs/page.html", "<html></html>"},
    {"docs/cut.json", "{\"type\": "},
};
const char kFeed[] = R"({"n": 11, "s": "text"})";
const char kMainReport[] =
    "The document is not valid. Found 1 errors:\n1) Field: n, Error: Must be less than or equal to 10\n";

class HttpSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new Sandbox;
    files_->write(kServedFiles);
    server_ = new testrun::LoopbackServer;
    startFailure_ = new std::string(server_->start({.root = files_->dir(), .log = logPath()}));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete files_;
    delete startFailure_;
  }
  void SetUp() override {
    if (server_->missingPython()) GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(startFailure_->empty()) << *startFailure_;
  }

  static std::string logPath() { return testrun::nativePath(files_->dir() + "/../requests.log"); }
  // The request targets logged since the last call.
  static std::string takeLog() {
    std::string log = testrun::readWhole(logPath());
    testrun::writeWhole(logPath(), "");
    return log;
  }

  // Validates kFeed against a local schema that holds only a "$ref" to `ref`.
  static RunResult runWithRef(const std::string& ref, const std::vector<std::string>& environment) {
    Sandbox box;
    box.write({{"feed.json", kFeed}, {"schema.json", "{\"$ref\": " + jsonString(ref) + "}"}});
    RunOptions options;
    options.environment = environment;
    return box.run({"-feed", "feed.json", "-schema", "schema.json"}, options);
  }

  static Sandbox* files_;
  static testrun::LoopbackServer* server_;
  static std::string* startFailure_;
};

Sandbox* HttpSources::files_ = nullptr;
testrun::LoopbackServer* HttpSources::server_ = nullptr;
std::string* HttpSources::startFailure_ = nullptr;

TEST_F(HttpSources, Responses) {
  const std::string error = "Schema validation error: ";
  const struct {
    const char* name;
    std::string path;
    std::string out;
  } cases[] = {
      {"200, with relative references inside", "/docs/main.json", kMainReport},
      {"404", "/status/404", error + "Could not read schema from HTTP, response status is 404 Not Found\n"},
      {"204", "/status/204", error + "Could not read schema from HTTP, response status is 204 No Content\n"},
      {"304", "/status/304", error + "Could not read schema from HTTP, response status is 304 Not Modified\n"},
      {"201", "/status/201", error + "Could not read schema from HTTP, response status is 201 Created\n"},
      {"503 with the server's own reason", "/status/503/Back%20Soon",
       error + "Could not read schema from HTTP, response status is 503 Back Soon\n"},
      {"missing document", "/docs/missing.json",
       error + "Could not read schema from HTTP, response status is 404 Not Found\n"},
      {"200 with an empty body", "/docs/empty.json", error + "EOF\n"},
      {"200 with a body cut short", "/docs/cut.json", error + "unexpected EOF\n"},
      {"200 with HTML", "/docs/page.html", error + "invalid character '<' looking for beginning of value\n"},
      {"redirect chain", "/redirect/3/docs/main.json", kMainReport},
      {"ten redirects", "/redirect/10/docs/main.json", kMainReport},
      {"eleven redirects", "/redirect/11/docs/main.json",
       error + "Get \"" + server_->http("/redirect/11/docs/main.json") + "\": stopped after 10 redirects\n"},
      {"redirect loop", "/loop", error + "Get \"" + server_->http("/loop") + "\": stopped after 10 redirects\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runWithRef(server_->http(c.path), environmentWithoutProxies());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// A syntax fault of a document fetched over HTTP is placed at its address.
TEST_F(HttpSources, SyntaxFaultsArePlacedAtTheAddress) {
  Sandbox box;
  box.write({{"feed.json", kFeed}, {"schema.json", "{\"$ref\": " + jsonString(server_->http("/docs/cut.json")) + "}"}});
  RunOptions options;
  options.environment = environmentWithoutProxies();
  RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-report", "lines"}, options);
  EXPECT_EQ(r.out, server_->http("/docs/cut.json") + ":1:10: Schema validation error: unexpected EOF\n");
}

// Two references into one remote document, and one more to a second
// address of it, cost one request per address.
TEST_F(HttpSources, EachAddressFetchedOnce) {
  takeLog();
  RunResult r = runWithRef(server_->http("/docs/sub/child.json"), environmentWithoutProxies());
  EXPECT_EQ(r.out, kMainReport);
  EXPECT_EQ(takeLog(), "/docs/sub/child.json\n/docs/types.json\n");
}

TEST_F(HttpSources, ConnectionRefused) {
  const std::string url = "http://127.0.0.1:" + std::to_string(testrun::closedLoopbackPort()) + "/schema.json";
  RunResult r = runWithRef(url, environmentWithoutProxies());
  const std::string prefix = "Schema validation error: Get \"" + url + "\": ";
  ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
  EXPECT_GT(r.out.size(), prefix.size() + 1) << "no reason given";
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "not one line: " << r.out;
}

// The meta-schema addresses are answered from the built-in copies. The proxy
// points at the loopback server, which would log any request and answer it
// with a schema that accepts null alone. Validating a small array of schemas, each element
// against the referenced meta-schema, shows which
// draft's meta-schema was used: draft 4 wants "minimum" beside a boolean
// "exclusiveMinimum", drafts 6 and 7 want a number there, and only draft 7
// knows "if".
TEST_F(HttpSources, MetaSchemasNeedNoNetwork) {
  const std::vector<std::string> proxied = environmentWithoutProxies(
      {"HTTP_PROXY=" + server_->http(""), "HTTPS_PROXY=" + server_->http(""), "http_proxy=" + server_->http("")});
  const char kSchemas[] = R"([{"exclusiveMinimum": true}, {"if": 5}])";
  const std::string draft4 =
      "The document is not valid. Found 1 errors:\n1) Field: 0, Error: Has a dependency on minimum\n";
  const std::string draft6 =
      "The document is not valid. Found 1 errors:\n"
      "1) Field: 0.exclusiveMinimum, Error: Invalid type. Expected: number, given: boolean\n";
  const std::string draft7 =
      "The document is not valid. Found 2 errors:\n"
      "1) Field: 0.exclusiveMinimum, Error: Invalid type. Expected: number, given: boolean\n"
      "2) Field: 1.if, Error: Invalid type. Expected: [object,boolean], given: integer\n";
  const std::string viaProxy =
      "The document is not valid. Found 2 errors:\n"
      "1) Field: 0, Error: Invalid type. Expected: null, given: object\n"
      "2) Field: 1, Error: Invalid type. Expected: null, given: object\n";
  const struct {
    const char* ref;
    std::string out;
    const char* requests;  // what the proxy saw
  } cases[] = {
      {"http://json-schema.org/draft-04/schema#", draft4, ""},
      {"http://json-schema.org/draft-04/schema", draft4, ""},
      {"http://json-schema.org/draft-06/schema#", draft6, ""},
      {"http://json-schema.org/draft-06/schema", draft6, ""},
      {"http://json-schema.org/draft-07/schema#", draft7, ""},
      {"http://json-schema.org/draft-07/schema", draft7, ""},
      // Not the same address byte for byte: fetched, here from the proxy.
      {"http://json-schema.org/draft-07/schema/", viaProxy, "http://json-schema.org/draft-07/schema/\n"},
      {"http://JSON-SCHEMA.ORG/draft-07/schema#", viaProxy, "http://JSON-SCHEMA.ORG/draft-07/schema\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    takeLog();
    Sandbox box;
    box.write({{"feed.json", kSchemas}, {"schema.json", "{\"items\": {\"$ref\": " + jsonString(c.ref) + "}}"}});
    RunOptions options;
    options.environment = proxied;
    RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json"}, options);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(takeLog(), c.requests);
  }
}

}  // namespace
}  // namespace vmfv::e2e
