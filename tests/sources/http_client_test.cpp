// The libcurl client against real servers on 127.0.0.1: the loopback server
// of the tests (testrun/loopback.h) serves plain HTTP, TLS with a certificate made
// by openssl for this run, and a stand-in proxy. Nothing leaves the loopback
// interface: proxied requests name hosts under .invalid that are never
// resolved, because the proxy answers them.
#include "validation/sources/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/file_system.h"
#include "testrun/files.h"
#include "testrun/loopback.h"
#include "testrun/process.h"
#include "testrun/trust.h"
#include "validation/sources/loader.h"

namespace vmfv::sources {
namespace {

// The loader's wording of an answer other than 200, shown as it comes.
std::string statusWording(std::string_view statusText) { return "status " + std::string(statusText); }

// The server process with a certificate that openssl makes for this run:
// started once for all tests of the suite.
class CertifiedServer {
 public:
  ~CertifiedServer() {
    server_.stop();
    dir_.reset();
  }

  // Empty on success; otherwise why the server could not be started.
  std::string start() {
    dir_ = std::make_unique<testrun::TempDir>("vmfv-http-test");
    if (dir_->path().empty()) return "no temporary directory";
    testrun::LoopbackServer::Options options;
    const std::string cert = dir_->path() + "/cert.pem";
    const std::string key = dir_->path() + "/key.pem";
    std::optional<int> openssl = testrun::runHostProgram(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
         testrun::hostPath(key), "-out", testrun::hostPath(cert), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1"});
    haveOpenssl_ = openssl.has_value();
    if (openssl.has_value() && *openssl != 0) return "openssl could not make a certificate";
    if (haveOpenssl_) {
      options.certificate = cert;
      options.key = key;
    }
    return server_.start(options);
  }

  bool havePython() const { return !server_.missingPython(); }
  bool haveOpenssl() const { return haveOpenssl_; }
  // The server's certificate, PEM.
  std::string certificate() const { return dir_->path() + "/cert.pem"; }
  std::string http(const std::string& path) const { return server_.http(path); }
  std::string https(const std::string& path) const { return server_.https(path); }
  int httpPort() const { return server_.httpPort(); }
  int mutePort() const { return server_.mutePort(); }
  int unansweredPort() const { return server_.unansweredPort(); }

 private:
  testrun::LoopbackServer server_;
  std::unique_ptr<testrun::TempDir> dir_;
  bool haveOpenssl_ = false;
};

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new CertifiedServer;
    startFailure_ = new std::string(server_->start());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete startFailure_;
  }

  void SetUp() override {
    if (!server_->havePython()) GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(startFailure_->empty()) << *startFailure_;
  }

  static CertifiedServer* server_;
  static std::string* startFailure_;
  std::unique_ptr<HttpClient> client_ = makeCurlHttpClient();
  // The tests set the proxy variables themselves; whatever the machine has
  // set would send loopback requests elsewhere.
  testrun::ProxiesCleared proxiesCleared_;
};

CertifiedServer* HttpClientTest::server_ = nullptr;
std::string* HttpClientTest::startFailure_ = nullptr;

TEST_F(HttpClientTest, StatusTextAndBody) {
  const struct {
    const char* path;
    int status;
    const char* statusText;
    const char* body;
  } cases[] = {
      {"/json", 200, "200 OK", R"({"ok": true})"},
      {"/empty", 200, "200 OK", ""},
      {"/status/204", 204, "204 No Content", ""},
      {"/status/304", 304, "304 Not Modified", ""},
      {"/status/404", 404, "404 Not Found", ""},
      {"/status/201", 201, "201 Created", ""},
      {"/status/500", 500, "500 Internal Server Error", ""},
      {"/status/300", 300, "300 Multiple Choices", ""},  // no Location: the final answer
      {"/status/404/Nothing%20Here%20Today", 404, "404 Nothing Here Today", ""},
      {"/no-reason", 404, "404 Not Found", ""},
      {"/redirect/3/json", 200, "200 OK", R"({"ok": true})"},
      {"/redirect/10/json", 200, "200 OK", R"({"ok": true})"},
      {"/dir/sub/relative", 200, "200 OK", R"({"ok": true})"},
      // Reading this body would stall until the server gives up, and then fail.
      {"/stalled-404", 404, "404 Not Found", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Result<HttpResponse> response = client_->get(server_->http(c.path));
    ASSERT_TRUE(response.ok()) << response.message();
    EXPECT_EQ(response.value().status, c.status);
    EXPECT_EQ(response.value().statusText, c.statusText);
    EXPECT_EQ(response.value().body, c.body);
  }
}

TEST_F(HttpClientTest, RequestFailures) {
  const int closed = testrun::closedLoopbackPort();
  const struct {
    std::string url;
    std::string reason;
  } cases[] = {
      {server_->http("/redirect/11/json"), "stopped after 10 redirects"},
      {server_->http("/loop"), "stopped after 10 redirects"},
      {server_->http("/to-ftp"), R"(unsupported protocol scheme "ftp")"},
      {"ftp://127.0.0.1:" + std::to_string(closed) + "/a.json", R"(unsupported protocol scheme "ftp")"},
      {"file:///etc/hostname", R"(unsupported protocol scheme "file")"},
      {"other.json", R"(unsupported protocol scheme "")"},
      {"http://127.0.0.1:" + std::to_string(closed) + "/a.json",
       "failed to connect to 127.0.0.1 port " + std::to_string(closed) + ": connection refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Result<HttpResponse> response = client_->get(c.url);
    ASSERT_FALSE(response.ok()) << response.value().statusText;
    EXPECT_EQ(response.message(), c.reason);
  }
}

// Servers that never answer end the request at the limits, whatever the
// phase they fall silent in; one that is slow but keeps sending is not cut
// off, though the whole transfer takes longer than either limit.
TEST_F(HttpClientTest, TimeLimits) {
  HttpLimits limits;
  limits.connect = std::chrono::seconds(1);
  limits.noProgress = std::chrono::seconds(1);
  std::unique_ptr<HttpClient> client = makeCurlHttpClient(limits);
  const std::string mute = "127.0.0.1:" + std::to_string(server_->mutePort());
  const std::string noConnection = "timed out: no connection within 1 s";
  const std::string silence = "timed out: nothing received for 1 s";
  const struct {
    std::string url;
    std::string reason;  // empty: the request succeeds
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(server_->unansweredPort()) + "/a.json", noConnection},
      {"https://" + mute + "/a.json", noConnection},  // the TLS handshake is part of connecting
      {"http://" + mute + "/a.json", silence},
      {server_->http("/stalled-body"), silence},
      {server_->http("/slow"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Result<HttpResponse> response = client->get(c.url);
    if (c.reason.empty()) {
      ASSERT_TRUE(response.ok()) << response.message();
      EXPECT_EQ(response.value().body, R"({"slow": true})");
    } else {
      ASSERT_FALSE(response.ok()) << response.value().statusText;
      EXPECT_EQ(response.message(), c.reason);
    }
  }
  SourceLoader loader(localFileSystem(), *client, statusWording);
  EXPECT_EQ(loader.load("http://" + mute + "/schema.json").message(),
            "Get \"http://" + mute + "/schema.json\": " + silence);
}

// The same words on every system: the TLS library is the same.
TEST_F(HttpClientTest, RefusesAServerWhoseCertificateIsNotTrusted) {
  if (!server_->haveOpenssl()) GTEST_SKIP() << "openssl is not installed";
  Result<HttpResponse> response = client_->get(server_->https("/json"));
  ASSERT_FALSE(response.ok()) << response.value().statusText;
  EXPECT_EQ(response.message(), "certificate problem: self-signed certificate");
}

// The system's trusted roots decide: once the server's certificate is one
// of them, the server is accepted; once it is taken out again, refused.
TEST_F(HttpClientTest, AcceptsAServerWhoseCertificateTheSystemTrusts) {
  if (!server_->haveOpenssl()) GTEST_SKIP() << "openssl is not installed";
  {
    testrun::TrustedRoot root(server_->certificate());
    if (!root.failure().empty()) GTEST_SKIP() << root.failure();
    Result<HttpResponse> response = makeCurlHttpClient()->get(server_->https("/json"));
    ASSERT_TRUE(response.ok()) << response.message();
    EXPECT_EQ(response.value().body, R"({"ok": true})");
  }
  Result<HttpResponse> response = makeCurlHttpClient()->get(server_->https("/json"));
  ASSERT_FALSE(response.ok()) << response.value().statusText;
  EXPECT_EQ(response.message(), "certificate problem: self-signed certificate");
}

TEST_F(HttpClientTest, ProxiesFromTheEnvironment) {
  const std::string proxy = "http://127.0.0.1:" + std::to_string(server_->httpPort());
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(testrun::closedLoopbackPort());
  const std::string deadProxyRefused = "failed to connect to 127.0.0.1 port " + deadProxy.substr(17) +
                                       ": connection refused";
  const struct {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string url;
    std::string bodyOrReason;  // the body when the request succeeds, the reason otherwise
    bool succeeds;
    bool twoCases = false;  // needs http_proxy and HTTP_PROXY to be two variables
  } cases[] = {
      {"upper-case HTTP_PROXY is used",
       {{"HTTP_PROXY", proxy}},
       "http://schema.example.invalid/s.json",
       R"({"proxied": "http://schema.example.invalid/s.json", "type": "null"})",
       true},
      {"lower-case http_proxy is used",
       {{"http_proxy", proxy}},
       "http://a.invalid/",
       R"({"proxied": "http://a.invalid/", "type": "null"})",
       true},
      {"lower case wins over upper case",
       {{"http_proxy", proxy}, {"HTTP_PROXY", deadProxy}},
       "http://a.invalid/",
       R"({"proxied": "http://a.invalid/", "type": "null"})",
       true,
       true},
      {"an empty value counts as not set",
       {{"http_proxy", ""}, {"HTTP_PROXY", proxy}},
       "http://a.invalid/",
       R"({"proxied": "http://a.invalid/", "type": "null"})",
       true,
       true},
      {"upper-case NO_PROXY is honoured",
       {{"HTTP_PROXY", deadProxy}, {"NO_PROXY", "127.0.0.1"}},
       server_->http("/json"),
       R"({"ok": true})",
       true},
      {"lower-case no_proxy is honoured",
       {{"HTTP_PROXY", deadProxy}, {"no_proxy", "localhost,127.0.0.1"}},
       server_->http("/json"),
       R"({"ok": true})",
       true},
      {"upper-case HTTPS_PROXY is used for https", {{"HTTPS_PROXY", deadProxy}}, "https://a.invalid/", deadProxyRefused,
       false},
      {"the http proxy is not used for https",
       {{"HTTP_PROXY", deadProxy}, {"HTTPS_PROXY", proxy}},
       "https://a.invalid/",
       "CONNECT tunnel failed, response 501",
       false},
  };
  // Windows knows one variable by either name.
  testrun::setEnvironmentVariable("vmfv_case_probe", "set");
  const bool namesIgnoreCase = std::getenv("VMFV_CASE_PROBE") != nullptr;
  testrun::setEnvironmentVariable("vmfv_case_probe", std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.twoCases && namesIgnoreCase) continue;
    for (const char* name : testrun::kProxyVariables) testrun::setEnvironmentVariable(name, std::nullopt);
    for (const auto& [name, value] : c.environment) testrun::setEnvironmentVariable(name, value);
    Result<HttpResponse> response = client_->get(c.url);
    if (c.succeeds) {
      ASSERT_TRUE(response.ok()) << response.message();
      EXPECT_EQ(response.value().body, c.bodyOrReason);
    } else {
      ASSERT_FALSE(response.ok()) << response.value().statusText;
      EXPECT_EQ(response.message(), c.bodyOrReason);
    }
  }
}

TEST_F(HttpClientTest, LoaderTextsForRemoteSources) {
  SourceLoader loader(localFileSystem(), *client_, statusWording);
  const struct {
    std::string source;
    std::string message;  // empty: loads
  } cases[] = {
      {server_->http("/json"), ""},
      {server_->http("/redirect/2/json#/definitions/a"), ""},
      {server_->http("/empty"), "EOF"},
      {server_->http("/status/204"), "status 204 No Content"},
      {server_->http("/status/304"), "status 304 Not Modified"},
      {server_->http("/status/404"), "status 404 Not Found"},
      {server_->http("/loop"), "Get \"" + server_->http("/loop") + "\": stopped after 10 redirects"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Result<std::unique_ptr<json::Document>> doc = loader.load(c.source);
    if (c.message.empty()) {
      ASSERT_TRUE(doc.ok()) << doc.message();
      EXPECT_NE(doc.value()->root().find("ok"), nullptr);
    } else {
      ASSERT_FALSE(doc.ok());
      EXPECT_EQ(doc.message(), c.message);
    }
  }
  if (server_->haveOpenssl()) {
    Result<std::unique_ptr<json::Document>> doc = loader.load(server_->https("/json"));
    ASSERT_FALSE(doc.ok());
    const std::string prefix = "Get \"" + server_->https("/json") + "\": certificate problem: ";
    EXPECT_EQ(doc.message().rfind(prefix, 0), 0u) << doc.message();
  }
}

}  // namespace
}  // namespace vmfv::sources
