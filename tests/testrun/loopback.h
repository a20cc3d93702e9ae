// The loopback server of the tests that fetch over the network
// (tests/testrun/loopback_server.py, run by python3 on the host; its paths are
// listed there), and the proxy settings that would send its requests
// elsewhere.
//
//   LoopbackServer server;
//   if (std::string why = server.start({.root = dir}); !why.empty()) ...
//   runBinary(..., {.environment = environmentWithoutProxies()}) fetching server.http("/docs/a.json")
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testrun/process.h"

namespace vmfv::testrun {

// The environment variables through which libcurl finds a proxy.
inline constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                  "no_proxy",   "NO_PROXY",   "all_proxy",   "ALL_PROXY"};

// This process's environment without any proxy setting, plus `extra`
// NAME=VALUE texts: the environment of a child that must reach 127.0.0.1.
std::vector<std::string> environmentWithoutProxies(const std::vector<std::string>& extra = {});

// Clears the proxy variables of this process for its lifetime, and puts back
// what they were at its end.
class ProxiesCleared {
 public:
  ProxiesCleared();
  ~ProxiesCleared();
  ProxiesCleared(const ProxiesCleared&) = delete;
  ProxiesCleared& operator=(const ProxiesCleared&) = delete;

 private:
  std::map<std::string, std::string> saved_;
};

class LoopbackServer {
 public:
  struct Options {
    std::string root;         // served as the paths below "/"; none when empty
    std::string log;          // file that gets every request target; none when empty
    int port = 0;             // the plain HTTP port; 0: one the system chooses
    std::string certificate;  // PEM files for HTTPS; no HTTPS when empty
    std::string key;
  };

  // Starts the server and reads its ports. Empty on success; otherwise why
  // it could not be started (missingPython() tells whether python3 is not
  // there). Paths are this system's; the server gets the host's.
  std::string start(const Options& options);
  bool missingPython() const { return program_.notFound(); }

  // Closes its standard input, which ends it. The destructor does the same.
  void stop() { program_.finish(); }

  std::string http(const std::string& path) const { return url("http", httpPort_, path); }
  std::string https(const std::string& path) const { return url("https", httpsPort_, path); }
  int httpPort() const { return httpPort_; }
  int httpsPort() const { return httpsPort_; }
  // Accepts connections and never says a word.
  int mutePort() const { return mutePort_; }
  // Never lets a connection be set up.
  int unansweredPort() const { return unansweredPort_; }

 private:
  static std::string url(const char* scheme, int port, const std::string& path) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
  }

  HostProgram program_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  int mutePort_ = 0;
  int unansweredPort_ = 0;
};

}  // namespace vmfv::testrun
