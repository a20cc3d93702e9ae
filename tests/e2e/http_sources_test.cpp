// Schemas reached over HTTP, through the command line, against a loopback
// server (data/schema_server.py) that serves files of a temporary directory
// and records every request. Nothing leaves 127.0.0.1: the proxy settings
// of the machine are cleared for every run, and the cases about the built-in
// meta-schemas point the proxy at the same loopback server, so that any
// request the tool makes shows up in its log.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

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

// The server process, shared by all cases of the suite; it stops when its
// standard input closes.
class SchemaServer {
 public:
  // Empty on success; otherwise why the server could not be started.
  std::string start(const std::string& root, const std::string& log) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return "pipe failed";
    if (pipe(fromChild) != 0) {
      close(toChild[0]);
      close(toChild[1]);
      return "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> argv = {"python3", std::string(VMFV_SOURCE_DIR) + "/tests/e2e/data/schema_server.py",
                                     root, log};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int err = posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input_ = toChild[1];
    if (err != 0) {
      close(fromChild[0]);
      pid_ = 0;
      missingPython_ = true;
      return "python3 not found";
    }
    std::string line;
    char c;
    while (read(fromChild[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(fromChild[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) return "the server did not start: " + line;
    return {};
  }

  ~SchemaServer() {
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  bool missingPython() const { return missingPython_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  int port_ = 0;
  bool missingPython_ = false;
};

class HttpSources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    files_ = new Sandbox;
    files_->write(kServedFiles);
    server_ = new SchemaServer;
    startFailure_ = new std::string(server_->start(files_->dir(), logPath()));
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

  static std::string logPath() { return files_->dir() + "/../requests.log"; }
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
  static SchemaServer* server_;
  static std::string* startFailure_;
};

Sandbox* HttpSources::files_ = nullptr;
SchemaServer* HttpSources::server_ = nullptr;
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
       error + "Get \"" + server_->url("/redirect/11/docs/main.json") + "\": stopped after 10 redirects\n"},
      {"redirect loop", "/loop", error + "Get \"" + server_->url("/loop") + "\": stopped after 10 redirects\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = runWithRef(server_->url(c.path), environmentWithoutProxies());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// Two references into one remote document, and one more to a second
// address of it, cost one request per address.
TEST_F(HttpSources, EachAddressFetchedOnce) {
  takeLog();
  RunResult r = runWithRef(server_->url("/docs/sub/child.json"), environmentWithoutProxies());
  EXPECT_EQ(r.out, kMainReport);
  EXPECT_EQ(takeLog(), "/docs/sub/child.json\n/docs/types.json\n");
}

TEST_F(HttpSources, ConnectionRefused) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/schema.json";
  RunResult r = runWithRef(url, environmentWithoutProxies());
  const std::string prefix = "Schema validation error: Get \"" + url + "\": ";
  ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
  EXPECT_GT(r.out.size(), prefix.size() + 1) << "no reason given";
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "not one line: " << r.out;
}

// The meta-schema addresses are answered from the built-in copies. The proxy
// points at the loopback server, which would log any request and answer it
// with {"type": "null"}. Validating a small array of schemas, each element
// against the referenced meta-schema, shows which
// draft's meta-schema was used: draft 4 wants "minimum" beside a boolean
// "exclusiveMinimum", drafts 6 and 7 want a number there, and only draft 7
// knows "if".
TEST_F(HttpSources, MetaSchemasNeedNoNetwork) {
  const std::vector<std::string> proxied = environmentWithoutProxies(
      {"HTTP_PROXY=" + server_->url(""), "HTTPS_PROXY=" + server_->url(""), "http_proxy=" + server_->url("")});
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
