// In-memory file system and an HTTP client without network, so that the
// validator can be run on schema and document texts held by a test.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_system.h"
#include "report/report.h"
#include "validation/sources/http_client.h"
#include "validation/validator/validator.h"
#include "validator/whole/whole_validation.h"

namespace vmfv::validator::testing {

class MemoryFileSystem : public FileSystem {
 public:
  void put(const std::string& path, std::string text) { files_[path] = std::move(text); }
  // Every path that readFile was asked for, in order.
  const std::vector<std::string>& reads() const { return reads_; }

  PathStyle pathStyle() const override { return PathStyle::kPosix; }
  Result<std::string> makeAbsolute(std::string_view path) const override {
    return std::string(path);
  }
  Result<std::string> readFile(const std::string& path) const override {
    reads_.push_back(path);
    auto it = files_.find(path);
    if (it == files_.end()) {
      return Status::failure("open " + path + ": no such file or directory");
    }
    return it->second;
  }
  Status createDirectories(const std::string&) const override { return Status(); }
  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string&) const override {
    return Status::failure("read-only");
  }

 private:
  std::map<std::string, std::string> files_;
  mutable std::vector<std::string> reads_;
};

class OfflineHttpClient : public sources::HttpClient {
 public:
  Result<sources::HttpResponse> get(const std::string&) override {
    return Status::failure("network disabled in tests");
  }
};

inline constexpr const char* kSchemaSource = "file:///mem/schema.json";
inline constexpr const char* kDocumentSource = "file:///mem/document.json";

// The whole report of validating `document` against `schema`.
inline std::string reportFor(std::string schema, std::string document, Ceilings ceilings = {}) {
  MemoryFileSystem fs;
  fs.put("/mem/schema.json", std::move(schema));
  fs.put("/mem/document.json", std::move(document));
  OfflineHttpClient http;
  ValidateOptions options;
  options.ceilings = ceilings;
  std::unique_ptr<Validation> v = validate(kSchemaSource, kDocumentSource, fs, http, options);
  return report::formatReport(v->outcome());
}

}  // namespace vmfv::validator::testing
