// One GET per remote document. The only implementation that talks to the
// network is the libcurl one (http_client_curl.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "support/status.h"

namespace vmfv::sources {

// The largest response body the client reads, and the largest schema file
// the loader reads: far beyond any schema; keeps a server that never stops
// sending (or a file that is mostly nothing) from taking all memory, and
// stays within the decoder's 32-bit sizes.
inline constexpr size_t kMaxBodyBytes = size_t{1} << 30;

struct HttpResponse {
  int status = 0;
  std::string statusText;  // "404 Not Found": code, space, reason phrase (server's or the standard one)
  std::string body;        // read only when status == 200
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One GET with no body and no headers of our own. Follows at most 10
  // redirects (301, 302, 303, 307, 308 with a Location; the 11th fails with
  // "stopped after 10 redirects"); only http and https, on every hop
  // (otherwise: unsupported protocol scheme "ftp"). The proxy of each hop
  // comes from https_proxy/HTTPS_PROXY or http_proxy/HTTP_PROXY by the hop's
  // scheme, exceptions from no_proxy/NO_PROXY; the lower-case variable wins
  // and an empty one counts as unset. Certificates are always checked against
  // the system's roots. Any final status is a response; only a 200 has its
  // body read (at most 1 GiB).
  // Failure: the client's reason alone, in lower case where it is prose
  // ("failed to connect to 127.0.0.1 port 8080: connection refused",
  // "certificate problem: self-signed certificate", "could not resolve host:
  // x.example", "timed out: nothing received for 60 s"); the loader adds
  // Get "<url>": in front.
  virtual Result<HttpResponse> get(const std::string& url) = 0;
};

// How long one request may wait, so that a server that never answers ends
// the run with a failure instead of hanging it (the tool runs in scripts).
// There is no limit on the whole transfer: a slow server that keeps sending
// is not cut off.
struct HttpLimits {
  // To set up the connection: name lookup, TCP, TLS, a proxy's tunnel.
  // Failure: "timed out: no connection within 30 s".
  std::chrono::seconds connect{30};
  // Once connected, without receiving a single byte. Failure: "timed out:
  // nothing received for 60 s".
  std::chrono::seconds noProgress{60};
};

// The tool's client; tests pass shorter limits.
std::unique_ptr<HttpClient> makeCurlHttpClient(HttpLimits limits = {});

}  // namespace vmfv::sources
