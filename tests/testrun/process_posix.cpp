// Child processes, pipes and sockets through POSIX calls.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testrun/files.h"
#include "testrun/process.h"

extern char** environ;

namespace vmfv::testrun {

namespace {

// Five milliseconds. The polling loops below count their sleeps and take waited * 5 as the
// milliseconds gone, so this step and that factor must change together.
const timespec kPollStep{0, 5'000'000};

// Writes all of `bytes` to `fd` and closes it; stops early when the reader
// has gone (the SIGPIPE that a write then raises is blocked in the calling
// thread, which must be one of its own).
void feedAndClose(int fd, const std::string& bytes) {
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  // With the signal blocked, a write to a pipe without a reader returns EPIPE instead of ending
  // the test program, and the loop stops there. The mask belongs to this thread alone and is not
  // put back.
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The close is what gives the reader its end of file; a child that reads its input to the end
  // would otherwise wait on.
  close(fd);
}

// An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 128 + 9 = 137, as a shell reports it.
int statusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

// Waits for the child, killing it once `seconds` have passed. `beforeReaping`
// runs once the child has ended but before its process id is given back, so
// that nothing it does can reach another process of the same id.
void waitForChild(pid_t pid, int seconds, RunResult& result, const std::function<void()>& beforeReaping = {}) {
  siginfo_t info{};
  for (long waited = 0;; ++waited) {
    // With WNOHANG, waitid also returns 0 when the child is still running. The process id it fills
    // in tells the two apart, so it is cleared before each call.
    info.si_pid = 0;
    // WNOWAIT leaves the ended child as a zombie, which keeps its process id taken until wait4
    // below collects it.
    const int done = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (done == 0 && info.si_pid == pid) break;
    if (done < 0 && errno != EINTR) return;
    // For a limit of 10 seconds this holds after 2000 sleeps, since 2000 * 5 = 10000. Only the
    // sleeps are counted, so the real time is a little longer.
    if (waited * 5 >= seconds * 1000L) {
      kill(pid, SIGKILL);
      result.killed = true;
      break;
    }
    nanosleep(&kPollStep, nullptr);
  }
  // On the path that killed the child this runs right after the signal was sent; wait4 below then
  // blocks until the child is really gone.
  if (beforeReaping) beforeReaping();
  int wstatus = 0;
  rusage usage{};
  // wait4 and not waitpid, because it also hands over the resource usage of this one child, from
  // which the memory peak is taken.
  while (wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = statusOf(wstatus);
  result.peakResidentBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

// Opens a file that captures one of the child's streams: new, or holding
// `before` and open for appending.
int openCapture(const std::string& path, const std::optional<std::string>& before) {
  // Truncating drops what an earlier run left in the same capture directory. Close-on-exec keeps
  // the descriptor itself out of other children; runBinary gives its child a copy made by dup2,
  // which does not carry that flag.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !before) return fd;
  for (size_t done = 0; done < before->size();) {
    const ssize_t n = write(fd, before->data() + done, before->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  // Opened a second time because O_APPEND must be set and O_TRUNC must not: every write of the
  // child then lands after the bytes just stored.
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

}  // namespace

bool canRemoveWorkingDirectory() { return true; }
bool canLimitFileSize() { return true; }
bool canLimitAddressSpace() { return true; }
bool canRunAsAnotherUser() { return geteuid() == 0; }

uint64_t residentBytes() {
  // "size resident shared ..." in pages.
  std::ifstream statm("/proc/self/statm");
  // Both start at zero, so that an unreadable file gives 0 bytes. Of the two numbers the second is
  // the resident one.
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Prepares everything that needs memory, forks, sets up the child between fork and exec, then
// feeds, watches and waits for it from this side. A run that could not be started returns with
// status -1 and empty output; a step that fails inside the child shows as status 126, or 127 when
// the exec itself fails.
RunResult runBinary(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                    const std::string& captureDir, const RunOptions& options) {
  const std::string outPath = captureDir + "/stdout";
  const std::string errPath = captureDir + "/stderr";
  std::vector<std::string> argvStrings = {binary};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argvStrings, which must therefore not grow or be destroyed before the
  // exec. The same holds for envStrings and envp below.
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Built before the fork: the child may only make async-signal-safe calls.
  std::vector<std::string> envStrings = options.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  // -1 stands for no pipe; the child then keeps the test's standard input. The pipe is
  // close-on-exec because a child that inherited the writing end would never see the end of its
  // own input.
  int input[2] = {-1, -1};
  if (options.standardInput && pipe2(input, O_CLOEXEC) != 0) return RunResult{};
  // The soft limit is the one the kernel enforces; the hard limit is given as unlimited. The same
  // goes for the address space below.
  const rlimit fileSize{options.fileSizeLimit ? static_cast<rlim_t>(*options.fileSizeLimit) : RLIM_INFINITY,
                        RLIM_INFINITY};
  const rlimit addressSpace{
      options.addressSpaceLimit ? static_cast<rlim_t>(*options.addressSpaceLimit) : RLIM_INFINITY, RLIM_INFINITY};
  // Opened here, before the fork: writing what they hold before is no work
  // for a child that may only make async-signal-safe calls.
  const int out = openCapture(outPath, options.appendToOutput);
  const int err = openCapture(errPath, options.appendToOutput);
  if (out < 0 || err < 0) {
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return RunResult{};
  }

  pid_t pid = fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the copy, so descriptors 1 and 2 survive the exec while the
    // originals close.
    if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    if (input[0] >= 0 && dup2(input[0], 0) < 0) _exit(126);
    if (options.fileSizeLimit) {
      // An ignored signal stays ignored across exec.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      if (sigaction(SIGXFSZ, &ignore, nullptr) != 0 || setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(126);
    }
    if (options.addressSpaceLimit && setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(126);
    if (options.userId) {
      const gid_t group = static_cast<gid_t>(*options.userId);
      // The order matters: once setuid has given up root, the process may no longer change its
      // groups. Dropping the supplementary groups first keeps the child from holding on to root's.
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(static_cast<uid_t>(*options.userId)) != 0) {
        _exit(126);
      }
    }
    // Fixed, so that the modes of files the child creates do not depend on who runs the tests:
    // 0666 becomes 0644.
    umask(022);
    // Comes after the change of user, so that user must be able to enter the directory. It also
    // comes before the exec, so a relative `binary` is looked up from `workDir`.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    if (options.removeWorkingDirectory && rmdir(workDir.c_str()) != 0) _exit(126);
    // An environment that is set but empty differs from an unset one: the child then starts with
    // no variables at all.
    if (options.environment) {
      execve(argv[0], argv.data(), envp.data());
    } else {
      execv(argv[0], argv.data());
    }
    // _exit and not exit: the forked copy must not run the test program's exit handlers or flush
    // its copied stream buffers a second time.
    _exit(127);
  }
  close(out);
  close(err);
  RunResult result;
  std::thread feeder;
  if (input[0] >= 0) {
    close(input[0]);
    if (pid >= 0) {
      // A thread of its own, because a write blocks once the pipe is full and this thread must go
      // on to enforce the time limit. The thread gets its own copy of the bytes.
      feeder = std::thread(feedAndClose, input[1], *options.standardInput);
    } else {
      close(input[1]);
    }
  }
  if (pid < 0) return result;
  std::thread watcher;
  if (options.whileRunning) watcher = std::thread(options.whileRunning, static_cast<int64_t>(pid));
  // The watcher is joined between the child's end and its reaping, so a signal it sends late meets
  // the zombie and not a new process with the same id.
  waitForChild(pid, options.timeLimitSeconds, result, [&] {
    if (watcher.joinable()) watcher.join();
  });
  // This cannot wait on a child that left input unread: the reading end was closed here and went
  // with the child, so the pending write fails and the feeder ends.
  if (feeder.joinable()) feeder.join();
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  // Reported after the output is gathered, so the caller still gets what the child wrote before it
  // was killed.
  if (result.killed) internal::failTimeLimit(binary, args, options.timeLimitSeconds);
  return result;
}

uint64_t ownPeakResidentBytes() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    // The 1 makes setenv replace a value that is already there.
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

// A pid of 0 means no program to wait for, and a descriptor of -1 one that is closed; readLine()
// and finish() go by these marks.
struct HostProgram::Channel {
  pid_t pid = 0;
  int input = -1;   // its standard input
  int output = -1;  // its standard output
};

HostProgram::HostProgram() : channel_(std::make_unique<Channel>()) {}

HostProgram::~HostProgram() { finish(); }

std::string HostProgram::start(const std::vector<std::string>& argv) {
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0) return "pipe failed";
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return "pipe failed";
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies at 0 and 1 stay open across the exec while the four pipe descriptors close, so the
  // program does not hold the test's end of its own input.
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  std::vector<std::string> strings = argv;
  std::vector<char*> args;
  for (std::string& a : strings) args.push_back(a.data());
  args.push_back(nullptr);
  // posix_spawnp searches PATH and returns the error number itself rather than setting errno.
  const int err = posix_spawnp(&channel_->pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The program's ends are closed on this side. With the writing end still open here, readLine()
  // would never see the end of the output.
  close(toChild[0]);
  close(fromChild[1]);
  if (err != 0) {
    close(toChild[1]);
    close(fromChild[0]);
    channel_->pid = 0;
    notFound_ = err == ENOENT;
    return argv[0] + (notFound_ ? " not found" : " could not be started");
  }
  channel_->input = toChild[1];
  channel_->output = fromChild[0];
  return {};
}

// Reads byte by byte, so nothing past the line feed is taken and no buffer has to be kept between
// calls. An empty line and the end of the output both give an empty text; a last line without a
// line feed is returned as it is.
std::string HostProgram::readLine() {
  std::string line;
  char c;
  while (channel_->output >= 0) {
    const ssize_t n = read(channel_->output, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    line.push_back(c);
  }
  return line;
}

// May be called again, as the destructor does after an explicit call: the descriptors are then -1
// and the pid is 0, so nothing happens and the result is -1. Output not yet read is lost.
int HostProgram::finish() {
  Channel& c = *channel_;
  if (c.input >= 0) close(c.input);
  if (c.output >= 0) close(c.output);
  c.input = c.output = -1;
  if (c.pid <= 0) return -1;
  // The servers end when their input closes; one that does not is ended.
  RunResult waited;
  waitForChild(c.pid, 10, waited);
  c.pid = 0;
  return waited.status;
}

// Waits without a time limit, and the program shares the test's standard input. Any failure to
// start it gives nothing, not just a missing program.
std::optional<int> runHostProgram(const std::vector<std::string>& argv) {
  std::vector<std::string> strings = argv;
  std::vector<char*> args;
  for (std::string& a : strings) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return std::nullopt;
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 127) return std::nullopt;  // a shell's "not found"
  return statusOf(wstatus);
}

std::string hostPath(const std::string& path) { return path; }

// umask cannot fail and returns the mask it replaces, which a caller can pass back to restore it.
std::optional<unsigned> setCreationMask(unsigned mask) { return static_cast<unsigned>(umask(static_cast<mode_t>(mask))); }

std::optional<unsigned> permissionBits(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // The mask drops the file type and keeps the permissions with the set-id and sticky bits:
  // 0100644 becomes 0644.
  return static_cast<unsigned>(st.st_mode & 07777);
}

bool setPermissionBits(const std::string& path, unsigned bits) {
  return chmod(path.c_str(), static_cast<mode_t>(bits)) == 0;
}

std::string makeFifo(const std::string& path) {
  if (mkfifo(path.c_str(), 0600) == 0) return {};
  return "mkfifo " + path + ": error " + std::to_string(errno);
}

std::string makeSymbolicLink(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) == 0) return {};
  return "symlink " + link + ": error " + std::to_string(errno);
}

std::optional<std::string> linkText(const std::string& path) {
  char text[4096];
  const ssize_t n = readlink(path.c_str(), text, sizeof text);
  if (n < 0) return std::nullopt;
  // readlink adds no terminating zero, so the length it returns must be used.
  return std::string(text, static_cast<size_t>(n));
}

struct NamedPipeFeed::Writer {
  std::thread thread;
};

NamedPipeFeed::NamedPipeFeed(const std::string& dir, std::string bytes, int seconds)
    : writer_(std::make_unique<Writer>()) {
  const std::string path = dir + "/feed.fifo";
  // On failure, for instance because the file is already there, path_ stays empty and no thread is
  // started; the destructor copes with that.
  if (mkfifo(path.c_str(), 0600) != 0) return;
  path_ = path;
  // Opens the pipe for writing once a reader has it open, retrying without
  // blocking, so that a reader that never comes cannot hang the test.
  writer_->thread = std::thread([path, seconds, bytes = std::move(bytes)] {
    for (long waited = 0; waited * 5 < seconds * 1000L; ++waited) {
      // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while nobody reads it, which
      // is the case to retry; an error other than that or EINTR ends the attempt.
      const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        // Clears O_NONBLOCK again, so that a write to a full pipe waits for the reader instead of
        // failing and cutting the bytes short.
        fcntl(fd, F_SETFL, 0);
        feedAndClose(fd, bytes);
        return;
      }
      if (errno != ENXIO && errno != EINTR) return;
      nanosleep(&kPollStep, nullptr);
    }
  });
}

NamedPipeFeed::~NamedPipeFeed() {
  if (writer_->thread.joinable()) writer_->thread.join();
}

int closedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in the address lets the system choose a free port; getsockname then tells which.
  // Nothing reserves it after the close, so another program could take it later.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  close(fd);
  return ntohs(addr.sin_port);
}

bool acceptsConnections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The connection is closed at once; a server sees a client that comes and goes without sending
  // anything.
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return connected;
}

}  // namespace vmfv::testrun
