// Fakes and helpers for the compiler tests: an in-memory file system, an
// HTTP client that serves fixed documents and counts requests, and a harness
// that compiles a schema held in memory.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/file_system.h"
#include "validation/compiler/compile.h"
#include "report/catalogue.h"
#include "validation/sources/http_client.h"
#include "validation/sources/loader.h"

namespace vmfv::compiler::fixtures {

// Files by absolute path; counts reads per path.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  mutable std::map<std::string, int> reads;

  PathStyle pathStyle() const override { return PathStyle::kPosix; }
  Result<std::string> makeAbsolute(std::string_view path) const override { return std::string(path); }
  Result<std::string> readFile(const std::string& path) const override {
    ++reads[path];
    auto it = files.find(path);
    if (it == files.end()) return Status::failure("open " + path + ": no such file or directory");
    return it->second;
  }
  Status createDirectories(const std::string&) const override { return Status::failure("read-only"); }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string&) const override {
    return Status::failure("read-only");
  }
};

// Serves bodies by URL with status 200; anything else is a 404. Counts GETs.
class FakeHttpClient : public sources::HttpClient {
 public:
  std::map<std::string, std::string> documents;
  std::map<std::string, int> requests;

  Result<sources::HttpResponse> get(const std::string& url) override {
    ++requests[url];
    sources::HttpResponse response;
    auto it = documents.find(url);
    if (it == documents.end()) {
      response.status = 404;
      response.statusText = "404 Not Found";
    } else {
      response.status = 200;
      response.statusText = "200 OK";
      response.body = it->second;
    }
    return response;
  }

  int totalRequests() const {
    int n = 0;
    for (const auto& [url, count] : requests) n += count;
    return n;
  }
};

// A schema compiled from "file:///schemas/root.json" of a memory file system
// (other files beside it may be added to fs.files first).
struct Harness {
  MemoryFileSystem fs;
  FakeHttpClient http;
  sources::SourceLoader loader{fs, http, report::httpBadStatusText};

  Result<std::unique_ptr<CompiledSchema>> compile(std::string schemaText) {
    fs.files["/schemas/root.json"] = std::move(schemaText);
    return compileSchema("file:///schemas/root.json", loader);
  }
};

}  // namespace vmfv::compiler::fixtures
