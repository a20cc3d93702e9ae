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
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "golden/process_runner.h"

#ifndef VMFV_E2E_BINARY
#error "VMFV_E2E_BINARY must name the binary under test"
#endif

extern char** environ;

namespace vmfv::e2e {

using testrun::RunOptions;
using testrun::RunResult;

// A file to create. A path ending in '/' is a directory; "{dir}" in either
// field stands for the sandbox's working directory.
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
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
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
    dir_ = root_.path() + "/run";
    std::error_code error;
    std::filesystem::create_directory(dir_, error);
    EXPECT_FALSE(error) << dir_ << ": " << error.message();
  }

  // The working directory of the runs, an absolute path without symbolic links.
  const std::string& dir() const { return dir_; }

  std::string expand(const std::string& text) const { return testrun::replaceAll(text, "{dir}", dir_); }

  // Creates each file (and the directories above it) under dir().
  void write(const std::vector<File>& files) const {
    for (const File& f : files) {
      const std::filesystem::path path = dir_ + "/" + expand(f.path);
      std::error_code error;
      std::filesystem::create_directories(f.path.ends_with("/") ? path : path.parent_path(), error);
      ASSERT_FALSE(error) << path << ": " << error.message();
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
