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
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
  bool killed = false;  // still running at the time limit
};

struct RunOptions {
  // Remove the (empty) working directory after entering it, so that the
  // child runs in a directory that no longer exists.
  bool removeWorkingDirectory = false;
  // The child's whole environment as NAME=VALUE texts; unset: the parent's.
  std::optional<std::vector<std::string>> environment;
  // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored so that a write past it fails ("file too large") instead of
  // killing the child. Its standard output and error count too.
  std::optional<rlim_t> fileSizeLimit;
  // Bytes the child reads from its standard input, a pipe fed by a thread of
  // the test; unset: the test's own standard input.
  std::optional<std::string> standardInput;
  // Above 0: the child is killed after this many seconds, so that a hang
  // fails the test instead of stalling it.
  int killAfterSeconds = 0;
};

// Writes all of `bytes` to `fd` and closes it; stops early when the reader
// has gone (the SIGPIPE that a write then raises is blocked in the calling
// thread, which must be one of its own).
inline void feedAndClose(int fd, const std::string& bytes) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// Waits for the child, killing it once `seconds` (above 0) have passed.
inline void waitForChild(pid_t pid, int seconds, RunResult& result) {
  int wstatus = 0;
  if (seconds <= 0) {
    while (waitpid(pid, &wstatus, 0) < 0) {
      if (errno != EINTR) return;
    }
  } else {
    const timespec step{0, 5'000'000};
    for (long waited = 0;; ++waited) {
      const pid_t done = waitpid(pid, &wstatus, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return;
      if (waited * 5 >= seconds * 1000L) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
        result.killed = true;
        break;
      }
      nanosleep(&step, nullptr);
    }
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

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

  int input[2] = {-1, -1};
  if (options.standardInput && pipe2(input, O_CLOEXEC) != 0) return RunResult{};
  const rlimit fileSize{options.fileSizeLimit.value_or(RLIM_INFINITY), RLIM_INFINITY};

  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (input[0] >= 0 && dup2(input[0], 0) < 0) _exit(126);
    if (options.fileSizeLimit) {
      // An ignored signal stays ignored across exec.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      if (sigaction(SIGXFSZ, &ignore, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(126);
    }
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
  std::thread feeder;
  if (input[0] >= 0) {
    close(input[0]);
    if (pid >= 0) {
      feeder = std::thread(feedAndClose, input[1], *options.standardInput);
    } else {
      close(input[1]);
    }
  }
  if (pid < 0) return result;
  waitForChild(pid, options.killAfterSeconds, result);
  if (feeder.joinable()) feeder.join();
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
