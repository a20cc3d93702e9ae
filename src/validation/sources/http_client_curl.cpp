// The HTTP client on libcurl: the only file that includes curl.
//
// Redirects are followed here rather than by libcurl, for three reasons: the
// proxy is chosen again for each hop from the environment by that hop's
// scheme (libcurl ignores upper-case HTTP_PROXY, and a proxy set by option
// would apply to every hop alike); every hop is held to http and https; and
// the limit of 10 gets our own wording. Certificate checks are libcurl's
// defaults (peer and host verified against the system's roots) and are never
// turned off. The system's roots are the CA bundle libcurl was built with on
// Linux, and the Windows certificate store on Windows: libcurl's OpenSSL
// backend reads that store when asked to (CURLSSLOPT_NATIVE_CA), and only on
// Windows, so the request is made everywhere.
#include <curl/curl.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "support/file_system.h"
#include "support/quote.h"
#include "validation/sources/http_client.h"
#include "uri/reference.h"

namespace vmfv::sources {

namespace {

constexpr int kMaxRedirects = 10;

// Standard reason phrases (the IANA HTTP status code registry), for protocols
// that carry none (HTTP/2 and later) and for servers that send an empty one.
std::string_view standardReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return {};
  }
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// What one request/response exchange left behind.
struct Hop {
  int status = 0;
  std::string reason;
  std::string location;
  bool stoppedAfterHeaders = false;  // we ended the transfer: the body is not wanted
  bool bodyTooLarge = false;
  std::string body;
};

// Called once per header line, for every response of the exchange (interim
// 1xx ones included). Ends the transfer at the end of the headers of any
// final response but 200, so that its body is never read.
size_t onHeaderLine(char* data, size_t size, size_t count, void* userdata) {
  Hop& hop = *static_cast<Hop*>(userdata);
  const size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.substr(0, 5) == "HTTP/") {
    // "HTTP/1.1 404 Not Found", "HTTP/2 404"
    hop = Hop{};
    size_t space = line.find(' ');
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space + 1);
      int status = 0;
      size_t digits = 0;
      while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
        status = status * 10 + (rest[digits] - '0');
        ++digits;
      }
      if (digits == 3 && (rest.size() == 3 || rest[3] == ' ')) {
        hop.status = status;
        hop.reason = std::string(trimSpaces(rest.substr(3)));
      }
    }
  } else if (line.empty()) {
    if (hop.status >= 100 && hop.status < 200) return n;  // an interim response; the final one follows
    if (hop.status != 200) {
      hop.stoppedAfterHeaders = true;
      return 0;
    }
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    if (equalsIgnoringCase(trimSpaces(line.substr(0, colon)), "location")) {
      hop.location = std::string(trimSpaces(line.substr(colon + 1)));
    }
  }
  return n;
}

size_t onBodyBytes(char* data, size_t size, size_t count, void* userdata) {
  Hop& hop = *static_cast<Hop*>(userdata);
  const size_t n = size * count;
  if (hop.status != 200) {
    hop.stoppedAfterHeaders = true;
    return 0;
  }
  if (n > kMaxBodyBytes - hop.body.size()) {
    hop.bodyTooLarge = true;
    return 0;
  }
  hop.body.append(data, n);
  return n;
}

// The no-progress limit of one exchange. libcurl's own low-speed limit
// judges an average rate over a window, which would also cut off a server
// that sends a byte every few seconds; what is wanted is a limit on silence.
struct SilenceWatch {
  using Clock = std::chrono::steady_clock;
  CURL* curl = nullptr;
  std::chrono::seconds limit{};
  Clock::time_point last = Clock::now();
  bool connected = false;  // silence counts from the moment the request can go out
  curl_off_t received = 0; // header and body bytes seen so far
  bool tripped = false;
};

// Called by libcurl about once a second while waiting, and as data moves.
int onProgress(void* clientp, curl_off_t, curl_off_t bodyBytes, curl_off_t, curl_off_t) {
  SilenceWatch& watch = *static_cast<SilenceWatch*>(clientp);
  const SilenceWatch::Clock::time_point now = SilenceWatch::Clock::now();
  if (!watch.connected) {
    // Until then the connect limit governs.
    curl_off_t pretransfer = 0;
    if (curl_easy_getinfo(watch.curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) != CURLE_OK || pretransfer <= 0) {
      return 0;
    }
    watch.connected = true;
    watch.last = now;
  }
  long headerBytes = 0;
  curl_easy_getinfo(watch.curl, CURLINFO_HEADER_SIZE, &headerBytes);
  const curl_off_t received = bodyBytes + headerBytes;
  if (received != watch.received) {
    watch.received = received;
    watch.last = now;
    return 0;
  }
  if (now - watch.last >= watch.limit) {
    watch.tripped = true;
    return 1;  // ends the transfer with CURLE_ABORTED_BY_CALLBACK
  }
  return 0;
}

// The value of the lower-case variable, else of the upper-case one; an empty
// value counts as not set.
std::string environmentSetting(const char* lowerName, const char* upperName) {
  for (const char* name : {lowerName, upperName}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

void lowerFirstLetter(std::string& text) {
  if (text.size() >= 2 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
}

// libcurl's texts carry elapsed times ("after 3 ms") that would make the same
// failure read differently from run to run.
void removeElapsedTime(std::string& text) {
  size_t at = text.find(" after ");
  if (at == std::string::npos) return;
  size_t i = at + 7;
  size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digitsStart || text.compare(i, 3, " ms") != 0) return;
  text.erase(at, i + 3 - at);
}

std::string failureReason(CURL* curl, CURLcode code, const char* errorBuffer) {
  std::string text = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  removeElapsedTime(text);
  switch (code) {
    case CURLE_COULDNT_CONNECT: {
      // "Failed to connect to 127.0.0.1 port 1: Couldn't connect to server":
      // the system's reason says more than libcurl's summary.
      long osErrno = 0;
      curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
      size_t colon = text.rfind(": ");
      if (osErrno != 0 && colon != std::string::npos) {
        text.resize(colon);
        text += ": ";
        text += systemReason(static_cast<int>(osErrno));
      }
      break;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
      // "SSL certificate problem: self-signed certificate"
      if (text.compare(0, 4, "SSL ") == 0) text.erase(0, 4);
      break;
    default:
      break;
  }
  lowerFirstLetter(text);
  return text;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpLimits limits) : limits_(limits) {}

  Result<HttpResponse> get(const std::string& url) override {
    if (!globalInit()) return Status::failure("the HTTP library could not be initialised");
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return Status::failure("the HTTP library could not be initialised");
    Result<HttpResponse> result = follow(curl, url);
    curl_easy_cleanup(curl);
    return result;
  }

 private:
  static bool globalInit() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
  }

  Result<HttpResponse> follow(CURL* curl, const std::string& firstUrl) const {
    Result<uri::Reference> current = uri::Reference::parse(firstUrl);
    if (!current.ok()) return current.error();
    for (int redirects = 0;; ++redirects) {
      Hop hop;
      if (Status sent = exchange(curl, current.value(), hop); !sent.ok()) return sent.error();

      if (isRedirect(hop.status) && !hop.location.empty()) {
        if (redirects == kMaxRedirects) return Status::failure("stopped after 10 redirects");
        Result<uri::Reference> target = uri::Reference::parse(hop.location);
        if (!target.ok()) return Status::failure("bad Location header in response: " + target.message());
        current = current.value().resolve(target.value());
        continue;
      }

      HttpResponse response;
      response.status = hop.status;
      response.statusText = std::to_string(hop.status);
      std::string_view reason = hop.reason.empty() ? standardReasonPhrase(hop.status) : hop.reason;
      if (!reason.empty()) {
        response.statusText.push_back(' ');
        response.statusText.append(reason);
      }
      if (hop.status == 200) response.body = std::move(hop.body);
      return response;
    }
  }

  // One GET of `url`, leaving the status, reason, Location and (for 200)
  // the body in `hop`. Fails with the client's reason.
  Status exchange(CURL* curl, const uri::Reference& url, Hop& hop) const {
    const std::string& scheme = url.url().scheme;
    if (scheme != "http" && scheme != "https") {
      return Status::failure("unsupported protocol scheme " + quoteText(scheme));
    }
    const std::string target = url.textWithoutFragment();
    const std::string proxy = scheme == "https" ? environmentSetting("https_proxy", "HTTPS_PROXY")
                                                : environmentSetting("http_proxy", "HTTP_PROXY");
    const std::string noProxy = environmentSetting("no_proxy", "NO_PROXY");
    char errorBuffer[CURL_ERROR_SIZE] = {};

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85.0 replaced the bit masks by names
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    // An empty string disables libcurl's own reading of the environment, so
    // that the rules above are the only ones.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBodyBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect.count()));
    SilenceWatch watch;
    watch.curl = curl;
    watch.limit = limits_.noProgress;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);  // the buffer ends with this call
    if (hop.bodyTooLarge) {
      return Status::failure("response body larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    }
    // No other limit on time is set, so a time-out is the connect limit's.
    if (code == CURLE_OPERATION_TIMEDOUT) {
      return Status::failure("timed out: no connection within " + std::to_string(limits_.connect.count()) + " s");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && watch.tripped) {
      return Status::failure("timed out: nothing received for " + std::to_string(limits_.noProgress.count()) +
                             " s");
    }
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && hop.stoppedAfterHeaders)) {
      return Status::failure(failureReason(curl, code, errorBuffer));
    }
    if (hop.status == 0) {
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      hop.status = static_cast<int>(status);
    }
    return Status();
  }

  HttpLimits limits_;
};

}  // namespace

std::unique_ptr<HttpClient> makeCurlHttpClient(HttpLimits limits) { return std::make_unique<CurlHttpClient>(limits); }

}  // namespace vmfv::sources
