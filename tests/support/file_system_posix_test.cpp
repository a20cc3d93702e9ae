// The local file system's behaviour that only POSIX systems have: permission
// bits, symbolic links, devices, pipes, the descriptors of /dev/fd, file-size
// limits and signals.
#include "support/file_system.h"
#include "support/platform/interruption.h"
#include "support/platform/local_files_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testrun/files.h"

namespace vmfv {
namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

Status replaceWith(const std::string& path, std::string_view text) {
  Result<std::unique_ptr<ReplacementFile>> file = localFileSystem().replaceFile(path);
  if (!file.ok()) return file.error();
  if (Status written = file.value()->write(text); !written.ok()) return written;
  return file.value()->commit();
}

// The names in a directory, sorted, dot files included.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LocalFileSystem, FailureTextsThroughSymbolicLinks) {
  const testrun::TempDir dir("vmfv-fs");
  ASSERT_EQ(::symlink("missing/copy.json", (dir.path() + "/dangling").c_str()), 0);
  EXPECT_EQ(localFileSystem().replaceFile(dir.path() + "/dangling").message(),
            "open " + dir.path() + "/dangling: no such file or directory");
  ASSERT_EQ(::symlink("loop", (dir.path() + "/loop").c_str()), 0);
  EXPECT_EQ(localFileSystem().replaceFile(dir.path() + "/loop").message(),
            "open " + dir.path() + "/loop: too many levels of symbolic links");
}

TEST(LocalFileSystem, CreatesParentsAndReplacesFilesKeepingTheirBits) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string nested = dir.path() + "/a/b/c";
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());
  ASSERT_TRUE(localFileSystem().createDirectories(nested).ok());  // existing: no error
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "/a").c_str(), &st), 0);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0755 & ~mask);

  const std::string file = nested + "/copy.json";
  ASSERT_TRUE(replaceWith(file, "a longer first text").ok());
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);
  ASSERT_EQ(::chmod(file.c_str(), 0751), 0);
  ASSERT_TRUE(replaceWith(file, "short").ok());
  EXPECT_EQ(localFileSystem().readFile(file).value(), "short");
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751);
  EXPECT_EQ(namesIn(nested), std::vector<std::string>{"copy.json"});
}

TEST(LocalFileSystem, ReplacingThroughSymbolicLinks) {
  const testrun::TempDir dir("vmfv-fs");
  ASSERT_EQ(::mkdir((dir.path() + "/real").c_str(), 0755), 0);
  writeText(dir.path() + "/real/copy.json", "old");
  ASSERT_EQ(::symlink("real/copy.json", (dir.path() + "/hop").c_str()), 0);
  ASSERT_EQ(::symlink((dir.path() + "/hop").c_str(), (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("real/new.json", (dir.path() + "/dangling").c_str()), 0);

  ASSERT_TRUE(replaceWith(dir.path() + "/link", "via two links").ok());
  ASSERT_TRUE(replaceWith(dir.path() + "/dangling", "created").ok());

  EXPECT_EQ(localFileSystem().readFile(dir.path() + "/real/copy.json").value(), "via two links");
  EXPECT_EQ(localFileSystem().readFile(dir.path() + "/real/new.json").value(), "created");
  char text[64] = {};
  ASSERT_GT(::readlink((dir.path() + "/link").c_str(), text, sizeof text - 1), 0);
  EXPECT_EQ(std::string(text), dir.path() + "/hop");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "hop", "link", "real"}));
  EXPECT_EQ(namesIn(dir.path() + "/real"), (std::vector<std::string>{"copy.json", "new.json"}));
}

// Renaming a file over a device would replace the device itself, and the
// links of /dev/fd and /proc/self/fd (as in -output /dev/stdout) stand for
// open files, not for paths to rename over.
TEST(LocalFileSystem, DevicesAndPipesAreWrittenAsTheyAre) {
  ASSERT_TRUE(replaceWith("/dev/null", "gone").ok());
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(replaceWith("/dev/full", "x").message(), "write /dev/full: no space left on device");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_TRUE(replaceWith("/dev/fd/" + std::to_string(fds[1]), "through the pipe").ok());
  ::close(fds[1]);
  char bytes[64] = {};
  EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 16);
  EXPECT_EQ(std::string(bytes), "through the pipe");
  ::close(fds[0]);

  // A regular file open for appending, named by its descriptor: written
  // through that descriptor, after what it holds, never renamed over.
  const testrun::TempDir dir("vmfv-fs");
  const std::string log = dir.path() + "/log.txt";
  writeText(log, "earlier\n");
  const int appending = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appending, 0);
  const std::string number = std::to_string(appending);
  for (const std::string& named : {"/dev/fd/" + number, "/proc/self/fd/" + number}) {
    EXPECT_TRUE(replaceWith(named, "appended\n").ok()) << named;
  }
  ::close(appending);
  EXPECT_EQ(localFileSystem().readFile(log).value(), "earlier\nappended\nappended\n");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"log.txt"});
}

// Written in place (the file has another hard link), the target may hold
// part of the copy when a write fails: the whole copy is kept, and the
// failure names where. The write into the target fails at a file-size
// limit set once the copy is made.
TEST(LocalFileSystem, AFailedWriteInPlaceKeepsTheWholeCopy) {
  const testrun::TempDir dir("vmfv-fs");
  const std::string file = dir.path() + "/copy.json";
  writeText(file, "old");
  ASSERT_EQ(::link(file.c_str(), (dir.path() + "/other.json").c_str()), 0);
  const std::string copy(64 << 10, 'x');
  Result<std::unique_ptr<ReplacementFile>> replacement = localFileSystem().replaceFile(file);
  ASSERT_TRUE(replacement.ok()) << replacement.message();
  ASSERT_TRUE(replacement.value()->write(copy).ok());

  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status committed = replacement.value()->commit();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  const std::string text = committed.message();
  const std::string head = "write " + file + ": file too large (the complete copy is kept in ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  ASSERT_EQ(text.back(), ')');
  const std::string kept = text.substr(head.size(), text.size() - head.size() - 1);
  EXPECT_EQ(kept.substr(0, dir.path().size() + 12), dir.path() + "/.copy.json.");
  EXPECT_EQ(localFileSystem().readFile(kept).value(), copy);
  EXPECT_EQ(namesIn(dir.path()).size(), 3u);
}

// Where a temporary file has a name (a file system without unnamed files),
// SIGINT, SIGTERM and SIGHUP remove it as they end the process; a signal the
// process ignores stays ignored. The progress line's blanking on
// interruption takes the same signals: the two handlers pass each signal on,
// whichever was installed first, so the line is blanked and the file still
// goes. Each case runs in a child process, its standard error in a file.
TEST(LocalFileSystem, NamedTemporaryFilesGoWithTheSignalThatEndsTheRun) {
  enum class Blank { kNone, kBefore, kAfter };  // the line's handler, against the file's
  const struct {
    int signal;
    bool ignored;
    Blank blank;
  } cases[] = {{SIGINT, false, Blank::kNone},  {SIGTERM, false, Blank::kNone},  {SIGHUP, false, Blank::kNone},
               {SIGINT, true, Blank::kNone},   {SIGINT, false, Blank::kBefore}, {SIGINT, false, Blank::kAfter},
               {SIGTERM, false, Blank::kAfter}, {SIGINT, true, Blank::kAfter}};
  constexpr size_t kColumns = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : "") +
                 (c.blank == Blank::kNone     ? ""
                  : c.blank == Blank::kBefore ? ", line blanked, its handler first"
                                              : ", line blanked, its handler second"));
    const testrun::TempDir dir("vmfv-fs");
    const std::string name = dir.path() + "/.copy.json.temporary";
    const std::string errors = dir.path() + "/stderr";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(2);
      if (c.ignored) ::signal(c.signal, SIG_IGN);
      if (c.blank == Blank::kBefore) platform::blankOnInterruption(kColumns);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0 || internal::removeOnSignal(name) < 0) ::_exit(2);
      if (c.blank == Blank::kAfter) platform::blankOnInterruption(kColumns);
      if (::write(ready[1], "r", 1) != 1) ::_exit(2);
      for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(::kill(child, c.signal), 0);
    if (c.ignored) {
      // Still running after a while: then ended for good.
      ::usleep(200000);
      ASSERT_EQ(::kill(child, 0), 0);
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.ignored ? SIGKILL : c.signal);
    EXPECT_EQ(::access(name.c_str(), F_OK) == 0, c.ignored);
    std::ifstream in(errors, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool blanked = c.blank != Blank::kNone && !c.ignored;
    EXPECT_EQ(written, blanked ? "\r" + std::string(kColumns, ' ') + "\r" : "");
  }
}

// A pipe gives its bytes once; the kept copy gives them as often as asked,
// mapped when large, and every other path goes to the file system below.
TEST(LocalFileSystem, KeepsACopyOfAStream) {
  const testrun::TempDir dir("vmfv-fs");
  writeText(dir.path() + "/other.json", "[1]");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string bytes(3 << 20, ' ');
  bytes.front() = '[';
  bytes.back() = ']';
  std::thread writer([&] {
    EXPECT_EQ(internal::writeAll(fds[1], bytes), 0);
    ::close(fds[1]);
  });
  const std::string path = "/dev/fd/" + std::to_string(fds[0]);
  Result<std::unique_ptr<FileSystem>> kept = localFileSystem().keepStreamCopy(path);
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(kept.ok()) << kept.message();
  ASSERT_NE(kept.value(), nullptr);
  const FileSystem& copy = *kept.value();
  for (int read = 0; read < 2; ++read) {
    Result<Bytes> mapped = copy.mapFile(path);
    ASSERT_TRUE(mapped.ok()) << mapped.message();
    EXPECT_TRUE(mapped.value().view() == bytes);
  }
  EXPECT_TRUE(copy.readFile(path).value() == bytes);
  EXPECT_EQ(copy.readFile(dir.path() + "/other.json").value(), "[1]");
  EXPECT_EQ(copy.mapFile(dir.path() + "/missing").message(),
            "open " + dir.path() + "/missing: no such file or directory");

  // Nothing to keep for what can be read again, or not at all.
  for (const std::string& again : {dir.path() + "/other.json", dir.path(), dir.path() + "/missing"}) {
    SCOPED_TRACE(again);
    Result<std::unique_ptr<FileSystem>> none = localFileSystem().keepStreamCopy(again);
    ASSERT_TRUE(none.ok()) << none.message();
    EXPECT_EQ(none.value(), nullptr);
  }
}

TEST(LocalFileSystem, AStreamWithoutRoomForItsCopy) {
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TMPDIR", "/nonexistent-vmfv-dir", 1);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  const std::string path = "/dev/fd/" + std::to_string(fds[0]);
  Result<std::unique_ptr<FileSystem>> kept = localFileSystem().keepStreamCopy(path);
  ::close(fds[0]);
  if (saved != nullptr) {
    ::setenv("TMPDIR", previous.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(kept.message(), "copy " + path + " to /nonexistent-vmfv-dir: no such file or directory");
}

}  // namespace
}  // namespace vmfv
