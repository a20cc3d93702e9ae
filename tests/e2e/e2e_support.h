// Shared pieces of the end-to-end tests: a sandbox directory in which files
// are written and the built tool is run as a child process.
//
//   vmfv::e2e::Sandbox box;
//   box.write({{"feed.json", "{}"}, {"schema.json", "{\"type\": \"array\"}"}});
//   EXPECT_EQ(box.run({"-feed", "feed.json", "-schema", "schema.json"}).out, "...");
//
// The binary comes from VMFV_E2E_BINARY.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testrun/files.h"
#include "testrun/process.h"

#ifndef VMFV_E2E_BINARY
#error "VMFV_E2E_BINARY must name the binary under test"
#endif

namespace vmfv::e2e {

using testrun::RunOptions;
using testrun::RunResult;

// A file to create. A path ending in '/' is a directory. "{dir}" in either
// field stands for the sandbox's working directory (see Sandbox::expand).
struct File {
  std::string path;
  std::string content;
};

constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "no_proxy",   "NO_PROXY",   "all_proxy",   "ALL_PROXY"};

// This process's environment without any proxy setting (which would send
// loopback requests elsewhere), plus `extra` NAME=VALUE texts.
inline std::vector<std::string> environmentWithoutProxies(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env;
  for (const std::string& entry : testrun::currentEnvironment()) {
    bool proxy = false;
    for (const char* name : kProxyVariables) {
      proxy = proxy || entry.starts_with(std::string(name) + "=");
    }
    if (!proxy) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// A JSON string literal holding `text` (bytes from 0x80 up are kept as they
// are, as the tool reads them).
inline std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A fresh working directory, removed with everything in it at the end.
class Sandbox {
 public:
  Sandbox() : root_(::testing::TempDir(), "vmfv-e2e") {
    EXPECT_FALSE(root_.path().empty()) << "no temporary directory";
    dir_ = testrun::nativePath(root_.path() + "/run");
    EXPECT_TRUE(testrun::makeDirectories(dir_)) << dir_;
  }

  // The working directory of the runs, an absolute path without symbolic
  // links, with the system's separators.
  const std::string& dir() const { return dir_; }

  // "{dir}" and the path after it as the tool prints that path (with the
  // system's separators); "{dir-url}" as the working directory's file URL.
  std::string expand(const std::string& text) const {
    std::string url = "file://" + std::string(dir_[0] == '/' ? "" : "/") + testrun::replaceAll(dir_, "\\", "/");
    return testrun::expandDir(testrun::replaceAll(text, "{dir-url}", url), dir_);
  }

  // Creates each file (and the directories above it) under dir().
  void write(const std::vector<File>& files) const {
    for (const File& f : files) {
      const std::string path = dir_ + "/" + expand(f.path);
      const size_t slash = f.path.rfind('/');
      const std::string parent = dir_ + "/" + (slash == std::string::npos ? "" : expand(f.path.substr(0, slash)));
      ASSERT_TRUE(testrun::makeDirectories(parent)) << parent;
      if (!f.path.ends_with("/")) {
        ASSERT_TRUE(testrun::writeWhole(path, expand(f.content))) << path;
      }
    }
  }

  // Runs the tool in dir() with `args` ("{dir}" expanded).
  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    std::vector<std::string> expanded;
    for (const std::string& a : args) expanded.push_back(expand(a));
    return testrun::runBinary(VMFV_E2E_BINARY, expanded, dir_, root_.path(), options);
  }

 private:
  testrun::TempDir root_;
  std::string dir_;
};

// Validates `feed` against `schema` (both JSON texts) in a fresh sandbox and
// returns standard output; standard error must stay empty and the status 0.
inline std::string validate(const std::string& schema, const std::string& feed, const RunOptions& options = {}) {
  Sandbox box;
  box.write({{"schema.json", schema}, {"feed.json", feed}});
  RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json"}, options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  return r.out;
}

}  // namespace vmfv::e2e
