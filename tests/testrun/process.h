// Programs started by the tests: the built tool as a child process whose
// output is captured, and programs of the host system (python3 for the
// loopback servers, openssl for certificates) that a test talks to through
// their standard streams.
//
//   RunResult r = runBinary(toolBinary(), {"-feed", "feed.json"}, dir, captureDir);
//   EXPECT_EQ(r.out, "The document is valid\n");
//
// Every run has a time limit: a child still running then is killed and the
// test fails, saying so.
//
//   HostProgram server;
//   if (std::string why = server.start({"python3", hostPath(script)}); !why.empty()) ...
//   int port = std::atoi(server.readLine().c_str());
//
// The host system is the one the test runs on, except under Wine: there the
// tests are Windows programs and the host is the Linux system beneath. Wine
// cannot give a Windows program working pipes to a Linux program, so under
// Wine host programs are started by a broker on the Linux side
// (tests/windows/host_broker.py, started by scripts/test-windows.sh), which
// the test reaches over a loopback connection: VMFV_TEST_HOST_BROKER holds
// its port and the token it asks for ("PORT:TOKEN").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vmfv::testrun {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;      // exit status, or 128 + signal number (POSIX)
  bool killed = false;  // still running at the time limit
  // The most memory the child had resident at once, in bytes; 0 where the
  // system does not tell.
  uint64_t peakResidentBytes = 0;
};

// A run of the tool takes well under a second when nothing is wrong, and a
// few seconds in a sanitizer build or under Wine; one still running after
// this long hangs.
constexpr int kDefaultTimeLimitSeconds = 120;

struct RunOptions {
  // Remove the (empty) working directory after entering it, so that the
  // child runs in a directory that no longer exists (POSIX only: Windows
  // does not let a process's working directory go).
  bool removeWorkingDirectory = false;
  // The child's whole environment as NAME=VALUE texts; unset: the parent's.
  std::optional<std::vector<std::string>> environment;
  // The largest file the child may write (RLIMIT_FSIZE), with SIGXFSZ
  // ignored so that a write past it fails ("file too large") instead of
  // killing the child. Its standard output and error count too. POSIX only.
  std::optional<uint64_t> fileSizeLimit;
  // Bytes the child reads from its standard input, a pipe fed by a thread of
  // the test; unset: the test's own standard input.
  std::optional<std::string> standardInput;
  // The child is killed after this many seconds and the test fails, so that
  // a hang fails the test instead of stalling it.
  int timeLimitSeconds = kDefaultTimeLimitSeconds;
  // Standard output and standard error are files that already hold these
  // bytes and are opened for appending, as a shell's `>>` opens them; the
  // result's out and err begin with them.
  std::optional<std::string> appendToOutput;
  // The largest address space the child may take (RLIMIT_AS), so that its
  // memory runs out early. POSIX only.
  std::optional<uint64_t> addressSpaceLimit;
  // The child runs as this user and group number instead of the test's
  // (its standard streams are opened before it changes). POSIX, as root.
  std::optional<unsigned> userId;
  // Called on a thread of its own with the child's process id once the
  // child has started; the run's result is gathered once both have ended,
  // so the function may signal the process id until it returns. It must
  // not wait for ever for the child.
  std::function<void(int64_t processId)> whileRunning;
};

// Whether this system can run a child as removeWorkingDirectory,
// fileSizeLimit, addressSpaceLimit and userId ask. Tests of those cases
// skip where it cannot.
bool canRemoveWorkingDirectory();
bool canLimitFileSize();
bool canLimitAddressSpace();
bool canRunAsAnotherUser();

// How much of this process's memory is resident now, in bytes (the resident
// set on POSIX systems, the working set on Windows): mapped file pages that
// the process has touched count, until it gives them back.
uint64_t residentBytes();

// Runs `binary` with `args` in `workDir`; standard output and error go
// through files in `captureDir` (which must not be `workDir` when the test
// inspects it), so that a child that writes a lot never blocks on a pipe.
// A child still running after options.timeLimitSeconds is killed, and the
// test fails with a message that names the program and the limit.
RunResult runBinary(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                    const std::string& captureDir, const RunOptions& options = {});

// The most memory this process has had resident at once, in bytes; 0 where
// the system does not tell.
uint64_t ownPeakResidentBytes();

// This process's environment as NAME=VALUE texts.
std::vector<std::string> currentEnvironment();

// Sets (or, with nothing, removes) a variable of this process's environment.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value);

// A program of the host system, with a pipe to its standard input and one
// from its standard output; its standard error is the test's. Stopped on
// destruction: its input is closed (the servers of the tests end then) and
// it is ended if it has not ended within a few seconds.
class HostProgram {
 public:
  HostProgram();
  ~HostProgram();
  HostProgram(const HostProgram&) = delete;
  HostProgram& operator=(const HostProgram&) = delete;

  // Starts argv[0], found on the host's PATH, with argv. Empty on success,
  // else why not; notFound() tells whether the program does not exist.
  std::string start(const std::vector<std::string>& argv);
  bool notFound() const { return notFound_; }

  // The next line of its standard output without the line feed; empty at
  // the end of its output.
  std::string readLine();

  // Closes its standard input and waits for it to end; its exit status.
  int finish();

  struct Channel;

 private:
  std::unique_ptr<Channel> channel_;
  bool notFound_ = false;
};

// Runs a host program to its end with its output thrown away: its exit
// status, or nothing when the program does not exist.
std::optional<int> runHostProgram(const std::vector<std::string>& argv);

// The path as host programs name it: the same path, except under Wine,
// where it is the Linux path of the file.
std::string hostPath(const std::string& path);

// A named pipe that gives `bytes` to the first program that opens it for
// reading, and then its end: a FIFO in `dir` on POSIX, a pipe under
// \\.\pipe\ on Windows. A reader that opens it a second time finds no
// writer and waits; the test's own time limit ends such a run. Nobody
// opening it within `seconds` lets it go.
class NamedPipeFeed {
 public:
  NamedPipeFeed(const std::string& dir, std::string bytes, int seconds);
  ~NamedPipeFeed();  // waits for the writer to be done
  NamedPipeFeed(const NamedPipeFeed&) = delete;
  NamedPipeFeed& operator=(const NamedPipeFeed&) = delete;

  // Empty when the pipe could not be made.
  const std::string& path() const { return path_; }

  struct Writer;

 private:
  std::string path_;
  std::unique_ptr<Writer> writer_;
};

namespace internal {
// Fails the running test: `binary` with `args` was still running after
// `seconds` and was killed. Both halves of runBinary call it.
void failTimeLimit(const std::string& binary, const std::vector<std::string>& args, int seconds);
}  // namespace internal

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closedLoopbackPort();

// Whether something accepts connections on 127.0.0.1:port.
bool acceptsConnections(int port);

}  // namespace vmfv::testrun
