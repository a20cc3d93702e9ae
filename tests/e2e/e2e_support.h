// Shared pieces of the end-to-end tests: a sandbox directory in which files
// are written and the built tool is run as a child process.
//
//   vmfv::e2e::Sandbox box;
//   box.write({{"feed.json", "{}"}, {"schema.json", "{\"type\": \"array\"}"}});
//   EXPECT_EQ(box.run({"-feed", "feed.json", "-schema", "schema.json"}).out, "...");
//
// The binary is the one the tests were built with (testrun/paths.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testrun/files.h"
#include "testrun/loopback.h"
#include "testrun/paths.h"
#include "testrun/process.h"

namespace vmfv::e2e {

using testrun::environmentWithoutProxies;
using testrun::jsonString;
using testrun::RunOptions;
using testrun::RunResult;

// A file to create. A path ending in '/' is a directory. "{dir}" in either
// field stands for the sandbox's working directory (see Sandbox::expand).
struct File {
  std::string path;
  std::string content;
};

// A fresh working directory, removed with everything in it at the end.
class Sandbox {
 public:
  Sandbox() : root_("vmfv-e2e") {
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
    return testrun::runBinary(testrun::toolBinary(), expanded, dir_, root_.path(), options);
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
