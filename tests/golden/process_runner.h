// Runs a built binary as a child process and captures what it leaves behind,
// for the tests that treat the tool as a black box (tests/golden, tests/e2e).
//
//   vmfv::testrun::TempDir root("vmfv-e2e");
//   vmfv::testrun::RunResult r = vmfv::testrun::runBinary(
//       VMFV_E2E_BINARY, {"-feed", "feed.json"}, root.path(), root.path());
//   EXPECT_EQ(r.out, "The document is valid\n");
//
// Standard output and standard error are captured apart, through files in a
// capture directory, so that a child that writes a lot can never block on a
// full pipe.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vmfv::testrun {

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

inline std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Writes `content` to `path`; false when the file cannot be written.
inline bool writeWhole(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

struct RunOptions {
  // Remove the (empty) working directory after entering it, so that the
  // child runs in a directory that no longer exists.
  bool removeWorkingDirectory = false;
  // The child's whole environment as NAME=VALUE texts; unset: the parent's.
  std::optional<std::vector<std::string>> environment;
};

// Runs `binary` with `args` in `workDir`; stdout and stderr go through files
// in `captureDir` (which must not be `workDir` when the test inspects it).
inline RunResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                           const std::string& workDir, const std::string& captureDir,
                           const RunOptions& options = {}) {
  const std::string outPath = captureDir + "/stdout";
  const std::string errPath = captureDir + "/stderr";
  std::vector<std::string> argvStrings = {binary};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built before the fork: the child may only make async-signal-safe calls.
  std::vector<std::string> envStrings = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    umask(022);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    if (options.removeWorkingDirectory && rmdir(workDir.c_str()) != 0) _exit(126);
    if (options.environment) {
      execve(argv[0], argv.data(), envp.data());
    } else {
      execv(argv[0], argv.data());
    }
    _exit(127);
  }
  RunResult result;
  int wstatus = 0;
  if (pid < 0) return result;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  return result;
}

// Every entry below `dir`, as relative paths with a trailing '/' for
// directories, mapped to the file's bytes (empty for directories).
inline void listTree(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& found) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string full = dir + "/" + name;
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      found[prefix + name + "/"] = "";
      listTree(full, prefix + name + "/", found);
    } else {
      found[prefix + name] = readWhole(full);
    }
  }
  closedir(d);
}

// Removes `path` and everything below it, making directories writable first
// so that a test that took permissions away still cleans up.
inline void removeTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0755);
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
      }
      closedir(d);
    }
    for (const std::string& name : names) removeTree(path + "/" + name);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A fresh directory under the test temp location, with symbolic links
// resolved (the tool prints resolved absolute paths), removed on destruction.
class TempDir {
 public:
  explicit TempDir(const std::string& base, const std::string& prefix) {
    std::string pattern = base + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    if (char* real = realpath(pattern.c_str(), nullptr)) {
      path_ = real;
      free(real);
    }
  }
  ~TempDir() {
    if (!path_.empty()) removeTree(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Empty when the directory could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vmfv::testrun
