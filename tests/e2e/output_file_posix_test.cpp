// The formatted copy on POSIX systems, where a run can be interrupted by a
// signal and files belong to users:
// - a run ended by SIGINT, SIGTERM, SIGHUP or SIGKILL while it writes the
//   copy leaves no temporary file beside the output;
// - replacing a file keeps what a rename would take from it: its owner, its
//   other hard links, and the right to write it where the directory is not
//   the user's (the run is made as another user, which needs root).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

// A feed whose copy takes a while to write: tens of megabytes.
std::string largeFeed() {
  std::string feed = "[";
  while (feed.size() < (size_t{32} << 20)) feed += "{\"id\": 12345, \"name\": \"a title of a few words\"},";
  feed += "{}]";
  return feed;
}

// Whether the process has a file open in `dir` other than those named in
// `known`: the temporary copy, named or not (an unnamed file shows as
// "DIR/#NUMBER (deleted)").
bool writesInto(int64_t pid, const std::string& dir, const std::map<std::string, std::string>& known) {
  std::error_code error;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (error || target.rfind(dir + "/", 0) != 0) continue;
    if (known.count(target.substr(dir.size() + 1)) == 0) return true;
  }
  return false;
}

bool ended(int64_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

TEST(OutputFilePosix, InterruptedRunLeavesNoTemporaryFile) {
  if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to see the run's open files in";
  const std::string feed = largeFeed();
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    Sandbox box;
    const std::map<std::string, std::string> files = {
        {"feed.json", feed}, {"schema.json", "{}"}, {"copy.json", "old copy"}};
    for (const auto& [name, content] : files) box.write({{name, content}});
    bool seen = false;
    RunOptions options;
    options.whileRunning = [&](int64_t pid) {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!ended(pid) && std::chrono::steady_clock::now() < giveUp) {
        if (writesInto(pid, box.dir(), files)) {
          seen = true;
          ::kill(static_cast<pid_t>(pid), signal);
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    };
    const RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", "copy.json"}, options);
    ASSERT_TRUE(seen) << "the run ended before its copy was seen: " << r.out;
    EXPECT_EQ(r.status, 128 + signal);
    std::map<std::string, std::string> left;
    testrun::listTree(box.dir(), "", left);
    std::vector<std::string> names;
    for (const auto& entry : left) names.push_back(entry.first);
    EXPECT_EQ(names, (std::vector<std::string>{"copy.json", "feed.json", "schema.json"}));
    EXPECT_EQ(left["copy.json"], "old copy");
  }
}

// The user the runs are made as, and another one who owns some files.
constexpr unsigned kRunAs = 65534;
constexpr unsigned kOtherUser = 65533;

TEST(OutputFilePosix, ReplacedFilesKeepTheirOwnerLinksAndPlace) {
  if (!testrun::canRunAsAnotherUser()) GTEST_SKIP() << "running the tool as another user needs root";
  const char kSchema[] = R"({"items": {"type": "integer"}})";
  const std::string formatted = "[\n  1\n]";
  const struct {
    const char* name;
    unsigned directoryMode;
    unsigned fileOwner;
    bool secondLink;  // the file has another name, in the sandbox
  } cases[] = {
      {"a writable file in a directory the user may not write", 0755, 0, false},
      {"another user's writable file in a sticky directory", 01777, kOtherUser, false},
      {"root's writable file in a directory the user may write", 0777, 0, false},
      {"a file with another hard link", 0777, kRunAs, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write({{"feed.json", "[1]"}, {"schema.json", kSchema}, {"out/copy.json", "old"}});
    // The user must reach the sandbox: its parent is made by the tests, 0700.
    const std::string parent = box.dir().substr(0, box.dir().rfind('/'));
    ASSERT_TRUE(testrun::setPermissionBits(parent, 0755));
    const std::string dir = box.dir() + "/out";
    const std::string file = dir + "/copy.json";
    ASSERT_EQ(::chmod(dir.c_str(), c.directoryMode), 0);
    ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    if (c.secondLink) {
      ASSERT_EQ(::link(file.c_str(), (box.dir() + "/other-name.json").c_str()), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    RunOptions options;
    options.userId = kRunAs;
    const RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", "out/copy.json"}, options);
    EXPECT_EQ(r.out, "The document is valid\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testrun::readWhole(file), formatted);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
    EXPECT_EQ(after.st_uid, c.fileOwner);
    EXPECT_EQ(after.st_gid, c.fileOwner);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    if (c.secondLink) {
      EXPECT_EQ(testrun::readWhole(box.dir() + "/other-name.json"), formatted);
    }
    std::map<std::string, std::string> left;
    testrun::listTree(dir, "", left);
    EXPECT_EQ(left, (std::map<std::string, std::string>{{"copy.json", formatted}}));
  }
}

}  // namespace
}  // namespace vmfv::e2e
