// One GET per remote document. The only implementation that talks to the
// network is the libcurl one (http_client_curl.cpp).
#pragma once

#include <memory>
#include <string>

#include "support/status.h"

namespace vmfv::sources {

struct HttpResponse {
  int status = 0;
  std::string statusText;  // "404 Not Found": code, space, reason phrase (server's or the standard one)
  std::string body;        // read only when status == 200
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Follows at most 10 redirects, proxies from HTTPS_PROXY/HTTP_PROXY/NO_PROXY
  // (and lower case), certificates checked against the system's roots.
  // Failure: the client's reason alone (the loader adds Get "<url>": ).
  virtual Result<HttpResponse> get(const std::string& url) = 0;
};

std::unique_ptr<HttpClient> makeCurlHttpClient();

}  // namespace vmfv::sources
