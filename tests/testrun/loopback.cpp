/*
 * Keeps the tests' HTTP traffic on the local machine: it removes proxy settings from the
 * environment and runs a Python server as a child process. The server reports its ports in one
 * line of JSON, which start reads before it returns, so the ports are known once it succeeds.
 */
#include "testrun/loopback.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "testrun/paths.h"

namespace vmfv::testrun {

std::vector<std::string> environmentWithoutProxies(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (const std::string& entry : currentEnvironment()) {
    bool proxy = false;
    // The equals sign makes the whole name match, not just its beginning.
    for (const char* name : kProxyVariables) proxy = proxy || entry.starts_with(std::string(name) + "=");
    if (!proxy) env.push_back(entry);
  }
  // Added after the filter, so a test can still set a proxy on purpose.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

ProxiesCleared::ProxiesCleared() {
  for (const char* name : kProxyVariables) {
    // Only variables that were set are saved, so the destructor leaves the others unset.
    if (const char* value = std::getenv(name)) saved_[name] = value;
    setEnvironmentVariable(name, std::nullopt);
  }
}

ProxiesCleared::~ProxiesCleared() {
  for (const char* name : kProxyVariables) setEnvironmentVariable(name, std::nullopt);
  for (const auto& [name, value] : saved_) setEnvironmentVariable(name, value);
}

std::string LoopbackServer::start(const Options& options) {
  std::vector<std::string> argv = {"python3", hostPath(sourceDir() + "/tests/testrun/loopback_server.py")};
  for (const auto& [flag, path] : {std::pair{"--root", &options.root}, std::pair{"--log", &options.log},
                                   std::pair{"--cert", &options.certificate}, std::pair{"--key", &options.key}}) {
    // An empty path means the option is left out.
    if (path->empty()) continue;
    argv.push_back(flag);
    argv.push_back(hostPath(*path));
  }
  if (options.port != 0) {
    argv.push_back("--port");
    argv.push_back(std::to_string(options.port));
  }
  if (std::string failure = program_.start(argv); !failure.empty()) return failure;
  // {"http": 40123, "https": 40124, "mute": 40125, "unanswered": 40126}
  const std::string line = program_.readLine();
  for (auto [name, port] : {std::pair{"\"http\": ", &httpPort_}, std::pair{"\"https\": ", &httpsPort_},
                            std::pair{"\"mute\": ", &mutePort_}, std::pair{"\"unanswered\": ", &unansweredPort_}}) {
    // The label includes the colon and space, so the number starts right behind it and atoi stops
    // at the comma.
    const size_t at = line.find(name);
    if (at == std::string::npos) return "the loopback server did not start: " + line;
    *port = std::atoi(line.c_str() + at + std::string_view(name).size());
  }
  // A requested port must be the one in use, while 0 accepts whichever port the server reports.
  if (httpPort_ <= 0 || (options.port != 0 && httpPort_ != options.port)) {
    return "the loopback server did not start: " + line;
  }
  return {};
}

}  // namespace vmfv::testrun
