// Child processes, pipes and sockets through Windows calls. Host programs
// (Linux programs, under Wine) are started by the broker that
// VMFV_TEST_HOST_BROKER names (see process.h); without it there are none.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/platform/utf16.h"
#include "testrun/files.h"
#include "testrun/process.h"

namespace vmfv::testrun {

namespace {

// wchar_t is 16 bits wide on Windows, so each UTF-16 unit goes over one to one, surrogate pairs
// included.
std::wstring wide(const std::string& text) {
  const std::u16string units = platform::utf16FromUtf8(text);
  return std::wstring(units.begin(), units.end());
}

// `length` counts UTF-16 units and not characters; the text needs no terminating zero.
std::string narrow(const wchar_t* text, size_t length) {
  return platform::utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// One argument as CommandLineToArgvW and the C runtime split it again:
// quoted when it holds a blank or a quote (or is empty), with the
// backslashes before a quote, and before the closing quote, doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must be quoted, or it would vanish from the command line and shift those
  // after it.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote, n
    // of them become 2n + 1, the last one escaping the quote: one backslash and a quote become
    // three backslashes and a quote. Before any other character they stay as they are.
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Backslashes at the end stand before the closing quote and are doubled so that they do not
  // escape it: a blank-holding path that ends in one backslash is written with two.
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// A new file for one of the child's streams; or, with `before`, a file that
// holds those bytes, open for appending.
HANDLE openForChild(const std::string& path, const std::optional<std::string>& before) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (before && !writeWhole(path, *before)) return INVALID_HANDLE_VALUE;
  // Append access without general write access makes the system put every write at the end of the
  // file, after the bytes of `before`. OPEN_EXISTING keeps those bytes, where CREATE_ALWAYS would
  // empty the file.
  return ::CreateFileW(wide(path).c_str(), before ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       before ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Process creation with inherited handles is serialised, so that a child
// never inherits the pipe ends made for another one at the same moment.
std::mutex& creationLock() {
  static std::mutex lock;
  return lock;
}

// Runs on the feeder thread of runBinary and owns the pipe handle. A write fails once the reader
// has gone, which ends the loop; the close gives a living reader its end of file.
void writeAllAndClose(HANDLE pipe, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so the bytes go out in pieces of at most 1 MiB.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    if (!::WriteFile(pipe, bytes.data() + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
  ::CloseHandle(pipe);
}

// --- sockets ------------------------------------------------------------------

void startSockets() {
  // The initialiser of a static local runs once even when several threads arrive together, so each
  // socket function may call this freely.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

SOCKET loopbackSocket(int port, bool connectIt) {
  startSockets();
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  // Sockets are inheritable by default; the tool's runs must not hold ours.
  ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int done = connectIt ? ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr)
                             : ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (done != 0) {
    ::closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// --- the host broker ----------------------------------------------------------

struct Broker {
  int port = 0;
  std::string token;
};

// VMFV_TEST_HOST_BROKER: "PORT:TOKEN".
std::optional<Broker> hostBroker() {
  const char* value = std::getenv("VMFV_TEST_HOST_BROKER");
  if (value == nullptr) return std::nullopt;
  const std::string text = value;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  // The split is at the first colon, so a token may hold more of them: "4100:ab:c" gives port 4100
  // and token "ab:c".
  return Broker{std::atoi(text.substr(0, colon).c_str()), text.substr(colon + 1)};
}

bool sendAll(SOCKET s, const std::string& bytes) {
  // send may take fewer bytes than it was offered, so the loop goes on from where it stopped.
  for (size_t done = 0; done < bytes.size();) {
    const int n = ::send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// The four abilities that runBinary turns down below; tests ask these functions first and skip.
bool canRemoveWorkingDirectory() { return false; }
bool canLimitFileSize() { return false; }
bool canLimitAddressSpace() { return false; }
bool canRunAsAnotherUser() { return false; }

uint64_t residentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
}

// Starts the child with inheritable files as its output, then feeds, watches and waits for it like
// the POSIX half. A run that could not be started returns with status -1 and empty output.
RunResult runBinary(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                    const std::string& captureDir, const RunOptions& options) {
  RunResult result;
  // Nothing is started for an option that Windows cannot honour, so that a test never takes an
  // ordinary run for the one it asked for.
  if (options.removeWorkingDirectory || options.fileSizeLimit || options.addressSpaceLimit || options.userId) {
    return result;
  }
  // Resolved here: the child's working directory is another one.
  std::wstring program(MAX_PATH * 4, L'\0');
  const DWORD length =
      ::GetFullPathNameW(wide(binary).c_str(), static_cast<DWORD>(program.size()), program.data(), nullptr);
  // When the buffer is too small the call returns the size it needs, so a length not below the
  // buffer's size is a failure as well as 0. On success the length leaves out the terminating
  // zero.
  if (length == 0 || length >= program.size()) return result;
  program.resize(length);

  std::wstring line;
  // By convention the first word of the command line is the program itself; the child sees it as
  // argv[0].
  appendQuoted(line, program);
  for (const std::string& a : args) {
    line += L' ';
    appendQuoted(line, wide(a));
  }
  std::wstring environment;
  // The block is one text after another, each ended by a zero, with one more zero at the end: A=1,
  // zero, B=2, zero, zero.
  if (options.environment) {
    for (const std::string& entry : *options.environment) {
      environment += wide(entry);
      environment += L'\0';
    }
    environment += L'\0';
  }

  const std::string outPath = captureDir + "/stdout";
  const std::string errPath = captureDir + "/stderr";
  HANDLE out = openForChild(outPath, options.appendToOutput);
  HANDLE err = openForChild(errPath, options.appendToOutput);
  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  PROCESS_INFORMATION process{};
  bool created = false;
  {
    // Held from the making of the pipe until the child exists. Another child created in between
    // would inherit the reading end, which is inheritable, and the writing end until its flag is
    // cleared.
    std::lock_guard<std::mutex> hold(creationLock());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Both ends are made inheritable and the writing end is then taken back. A child that held it
    // would keep its own input open and never reach the end.
    if (options.standardInput && ::CreatePipe(&inputRead, &inputWrite, &inherit, 0)) {
      ::SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.standardInput ? inputRead : ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    if (out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE && (!options.standardInput || inputRead)) {
      // The command line is passed as writable memory because CreateProcessW may change it. The
      // flag says that the environment block is UTF-16; a null block passes on the parent's
      // environment.
      created = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                 options.environment ? environment.data() : nullptr, wide(workDir).c_str(),
                                 &startup, &process) != 0;
    }
  }
  if (out != INVALID_HANDLE_VALUE) ::CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) ::CloseHandle(err);
  // With this copy closed the child alone holds the reading end, so the feeder's write fails once
  // the child has ended instead of blocking.
  if (inputRead != nullptr) ::CloseHandle(inputRead);
  std::thread feeder;
  if (inputWrite != nullptr) {
    if (created) {
      // Fed from a thread, because a write blocks while the pipe is full and this thread has to
      // watch the time limit.
      feeder = std::thread(writeAllAndClose, inputWrite, *options.standardInput);
    } else {
      ::CloseHandle(inputWrite);
    }
  }
  if (!created) return result;

  // The process handle, held until the end, keeps the id from being reused.
  std::thread watcher;
  if (options.whileRunning) {
    watcher = std::thread(options.whileRunning, static_cast<int64_t>(process.dwProcessId));
  }
  const DWORD limit = static_cast<DWORD>(options.timeLimitSeconds) * 1000;
  // TerminateProcess returns before the process is gone, hence the second wait: the exit code and
  // the captured files are final only after it. The code 137 is 128 + 9, the status a killed child
  // has on POSIX.
  if (::WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
    ::TerminateProcess(process.hProcess, 137);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    result.killed = true;
  }
  // Joined while process.hProcess is still open, since that handle keeps the process id valid for
  // the watcher.
  if (watcher.joinable()) watcher.join();
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  result.status = static_cast<int>(code);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  // The counters of an ended process can be read as long as a handle to it is open, so this comes
  // before the handles are closed.
  if (::K32GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory)) {
    result.peakResidentBytes = memory.PeakWorkingSetSize;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  if (feeder.joinable()) feeder.join();
  result.out = readWhole(outPath);
  result.err = readWhole(errPath);
  if (result.killed) internal::failTimeLimit(binary, args, options.timeLimitSeconds);
  return result;
}

uint64_t ownPeakResidentBytes() {
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory)) return 0;
  return memory.PeakWorkingSetSize;
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return env;
  // The block is a row of zero-terminated texts that ends with an empty one. Adding length + 1
  // steps over an entry and its zero.
  for (const wchar_t* entry = block; *entry != L'\0';) {
    const size_t length = std::wcslen(entry);
    env.push_back(narrow(entry, length));
    entry += length + 1;
  }
  ::FreeEnvironmentStringsW(block);
  return env;
}

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  // Through the C runtime, which keeps its own copy for getenv() and passes
  // the change on to the system's.
  ::_wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
}

// --- host programs --------------------------------------------------------------

struct HostProgram::Channel {
  // Stays INVALID_SOCKET until start() has succeeded and becomes so again in finish(); the other
  // methods take it as the mark of no running program.
  SOCKET socket = INVALID_SOCKET;
  std::string buffered;  // received, not yet taken
  bool ended = false;    // the program's output is over ("X" came)
  // The exit status the broker reported; -1 until then, and also when the connection broke before
  // the report.
  int status = -1;

  // Reads the next message: its output's bytes go to `buffered`.
  bool receive() {
    // A message starts with a line of one letter and a number. After X the number is the exit
    // status and nothing follows; after another letter it is the count of raw bytes that follow,
    // which may hold line feeds and so cannot be read by line.
    std::string header;
    char c;
    while (::recv(socket, &c, 1, 0) == 1 && c != '\n') header.push_back(c);
    // No header means that the connection has closed. `ended` stays false then, which tells this
    // from a reported exit.
    if (header.empty()) return false;
    if (header[0] == 'X') {
      ended = true;
      status = std::atoi(header.c_str() + 1);
      return false;
    }
    size_t left = static_cast<size_t>(std::atoll(header.c_str() + 1));
    char chunk[4096];
    while (left > 0) {
      // Asks for no more than what is left of this message, so the header of the next one stays in
      // the socket.
      const int n = ::recv(socket, chunk, static_cast<int>(std::min(left, sizeof chunk)), 0);
      if (n <= 0) return false;
      buffered.append(chunk, static_cast<size_t>(n));
      left -= static_cast<size_t>(n);
    }
    return true;
  }
};

HostProgram::HostProgram() : channel_(std::make_unique<Channel>()) {}

HostProgram::~HostProgram() { finish(); }

// Sends one line of JSON with the token and argv to the broker, then waits for its two-byte
// answer. After that the same connection carries the program's input and output.
std::string HostProgram::start(const std::vector<std::string>& argv) {
  const std::optional<Broker> broker = hostBroker();
  if (!broker) {
    // Without a broker every host program counts as missing, so a caller that checks notFound()
    // treats this like a system without the program.
    notFound_ = true;
    return argv[0] + " not found: host programs are started through the broker of scripts/test-windows.sh";
  }
  SOCKET s = loopbackSocket(broker->port, true);
  if (s == INVALID_SOCKET) return "the host broker does not answer";
  std::string request = "{\"token\": " + jsonString(broker->token) + ", \"argv\": [";
  for (size_t i = 0; i < argv.size(); ++i) request += (i == 0 ? "" : ", ") + jsonString(argv[i]);
  request += "]}\n";
  // Zeroed, so that a connection that closes without an answer reads as could not be started and
  // not as not found.
  char answer[2] = {};
  // MSG_WAITALL because the two bytes may arrive apart. The second one must be taken too, or it
  // would be read as the start of the first message.
  if (!sendAll(s, request) || ::recv(s, answer, 2, MSG_WAITALL) != 2 || answer[0] != 'S') {
    ::closesocket(s);
    notFound_ = answer[0] == 'N';
    return argv[0] + (notFound_ ? " not found" : " could not be started");
  }
  // Stored on success alone: after a failed start() there is no socket, so readLine() and finish()
  // return at once.
  channel_->socket = s;
  return {};
}

// Takes messages until the buffer holds a line feed, since a line may be spread over several
// messages and one message may hold several lines. At the end of the output it returns what is
// left, a last line without a line feed, and after that empty texts.
std::string HostProgram::readLine() {
  Channel& c = *channel_;
  for (;;) {
    const size_t end = c.buffered.find('\n');
    if (end != std::string::npos) {
      std::string line = c.buffered.substr(0, end);
      c.buffered.erase(0, end + 1);
      return line;
    }
    if (c.socket == INVALID_SOCKET || c.ended || !c.receive()) return std::exchange(c.buffered, {});
  }
}

int HostProgram::finish() {
  Channel& c = *channel_;
  // A second call, such as the destructor's, returns the status kept from the first; a program
  // that never started gives -1.
  if (c.socket == INVALID_SOCKET) return c.status;
  ::shutdown(c.socket, SD_SEND);  // the program's input ends
  while (!c.ended && c.receive()) c.buffered.clear();
  ::closesocket(c.socket);
  // By now the output has been read up to the exit message and thrown away, which is how the
  // status got here. A caller that wants the output has to read it before finish().
  c.socket = INVALID_SOCKET;
  return c.status;
}

std::optional<int> runHostProgram(const std::vector<std::string>& argv) {
  HostProgram program;
  // Every failure to start gives nothing, whether the program is missing or the broker does not
  // answer. The program's output is dropped by finish().
  if (!program.start(argv).empty()) return std::nullopt;
  return program.finish();
}

std::string hostPath(const std::string& path) {
  // Wine's own conversion of a Windows path to the Linux one.
  using ToUnix = char*(CDECL*)(const wchar_t*);
  // Looked up by name at run time because only Wine's kernel32 exports it. On real Windows the
  // pointer is null and the path goes back unchanged.
  static const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return path;
  char* unix = toUnix(wide(path).c_str());
  if (unix == nullptr) return path;
  // Copied first, because the text belongs to the process heap and is given back on the next line.
  std::string converted = unix;
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return converted;
}

// Windows files have no POSIX mode bits, so these three report that by an empty result or false.
std::optional<unsigned> setCreationMask(unsigned) { return std::nullopt; }

std::optional<unsigned> permissionBits(const std::string&) { return std::nullopt; }

bool setPermissionBits(const std::string&, unsigned) { return false; }

std::string makeFifo(const std::string&) { return "Windows has no named pipes in its file system"; }

std::string makeSymbolicLink(const std::string& target, const std::string& link) {
  // Wine answers CreateSymbolicLinkW with success and makes nothing; the
  // host makes the link instead, with its own form of the target.
  if (!hostBroker()) return "links are made only under Wine, through the host broker";
  // Absolute means a drive letter, or a slash of either kind in front. Such a target is translated
  // by hostPath; a relative one must stay relative to the link, so just its separators change:
  // ..\a\b becomes ../a/b.
  const bool absolute = target.size() > 1 && (target[1] == ':' || target[0] == '\\' || target[0] == '/');
  const std::string hostTarget = absolute ? hostPath(target) : replaceAll(target, "\\", "/");
  const std::optional<int> status = runHostProgram({"ln", "-s", hostTarget, hostPath(link)});
  // An empty optional does not equal 0, so an ln that could not be started ends in the error below
  // as well.
  if (status == 0) return {};
  return "ln -s " + hostTarget + " " + hostPath(link) + " failed";
}

std::optional<std::string> linkText(const std::string& path) {
  if (!hostBroker()) return std::nullopt;
  HostProgram readlink;
  if (!readlink.start({"readlink", hostPath(path)}).empty()) return std::nullopt;
  // The line has to be read before finish(), which throws away unread output. The status then
  // tells whether the text is a real answer: readlink exits with a failure for a path that is no
  // link.
  std::string text = readlink.readLine();
  if (readlink.finish() != 0) return std::nullopt;
  return text;
}

// --- named pipes ------------------------------------------------------------------

struct NamedPipeFeed::Writer {
  // Closed by the thread when it is done, not by the destructor.
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE stop = nullptr;  // set by the destructor: give up waiting
  std::thread thread;
};

NamedPipeFeed::NamedPipeFeed(const std::string&, std::string bytes, int seconds)
    : writer_(std::make_unique<Writer>()) {
  // Pipe names share one name space for the whole machine, so a random number keeps tests that run
  // side by side apart; the directory plays no part here.
  std::mt19937_64 random(std::random_device{}());
  const std::string path = "\\\\.\\pipe\\vmfv-feed-" + std::to_string(random() % 1000000000);
  // One instance: once it is taken, the name leads nowhere.
  writer_->pipe = ::CreateNamedPipeW(wide(path).c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1 << 16, 1 << 16,
                                     0, nullptr);
  // No pipe, no thread and no event: path_ stays empty, and the destructor finds nothing to undo.
  if (writer_->pipe == INVALID_HANDLE_VALUE) return;
  path_ = path;
  // A manual-reset event that starts unset: once set it stays set, so the thread sees it even if
  // it starts to wait later.
  writer_->stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A plain pointer is enough, because the destructor joins the thread before the Writer is
  // destroyed.
  Writer* w = writer_.get();
  w->thread = std::thread([w, seconds, bytes = std::move(bytes)] {
    OVERLAPPED io{};
    io.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A reader may open the pipe between its creation and this call. ConnectNamedPipe then reports
    // ERROR_PIPE_CONNECTED, which counts as success.
    bool connected = ::ConnectNamedPipe(w->pipe, &io) != 0 || ::GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected && ::GetLastError() == ERROR_IO_PENDING) {
      HANDLE events[2] = {io.hEvent, w->stop};
      // The result is the index of the event that woke the wait. Index 0 is the connection; index
      // 1, the stop event, or a timeout leaves `connected` false, and nothing is written.
      const DWORD woken = ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(seconds) * 1000);
      DWORD ignored = 0;
      connected = woken == WAIT_OBJECT_0 && ::GetOverlappedResult(w->pipe, &io, &ignored, FALSE);
      if (!connected) ::CancelIo(w->pipe);
    }
    for (size_t done = 0; connected && done < bytes.size();) {
      ::ResetEvent(io.hEvent);
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 16));
      // On an overlapped handle ERROR_IO_PENDING means that the write is under way. The byte count
      // is therefore taken from GetOverlappedResult, whose TRUE makes it wait for the end of the
      // write.
      if (!::WriteFile(w->pipe, bytes.data() + done, chunk, nullptr, &io) && ::GetLastError() != ERROR_IO_PENDING) {
        break;
      }
      if (!::GetOverlappedResult(w->pipe, &io, &written, TRUE) || written == 0) break;
      done += written;
    }
    // Closed once the reader has taken every byte (or gone), without a
    // disconnect, which would throw away what it has not read yet.
    if (connected) ::FlushFileBuffers(w->pipe);
    ::CloseHandle(io.hEvent);
    ::CloseHandle(w->pipe);
  });
}

NamedPipeFeed::~NamedPipeFeed() {
  // The event cuts short just the wait for a reader. Once one has connected, the join lasts until
  // it has taken the bytes or gone. The event is closed after the join, since the thread may still
  // be waiting on it.
  if (writer_->stop != nullptr) ::SetEvent(writer_->stop);
  if (writer_->thread.joinable()) writer_->thread.join();
  if (writer_->stop != nullptr) ::CloseHandle(writer_->stop);
}

int closedLoopbackPort() {
  // Bound to port 0, so the system picks a free one, and getsockname tells which. A result of 0
  // means that no socket could be had.
  SOCKET s = loopbackSocket(0, false);
  if (s == INVALID_SOCKET) return 0;
  sockaddr_in addr{};
  int length = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length);
  ::closesocket(s);
  return ntohs(addr.sin_port);
}

bool acceptsConnections(int port) {
  // A refused connection and a socket that could not be made both give false.
  SOCKET s = loopbackSocket(port, true);
  if (s == INVALID_SOCKET) return false;
  ::closesocket(s);
  return true;
}

}  // namespace vmfv::testrun
