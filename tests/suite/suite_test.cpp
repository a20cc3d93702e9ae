// The JSON Schema Test Suite (Debian package json-schema-test-suite), drafts
// 4, 6 and 7: the required tests and the optional format tests, each case run through
// validate() with file sources, the way the tool runs. Remote references
// (http://localhost:1234/...) are answered by a python3 server of the
// suite's remotes/ directory (testrun/loopback.h), started here
// for the length of the run.
//
// A case must pass (its verdict matches "valid"), or be listed in
// expected_differences.txt with the reason this tool decides otherwise. A
// listed case that passes is reported too, so the list stays true.
//
// VMFV_SUITE_DIR overrides the suite's location.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_system.h"
#include "testrun/files.h"
#include "testrun/loopback.h"
#include "testrun/paths.h"
#include "testrun/process.h"
#include "validation/json/value.h"
#include "report/report.h"
#include "uri/file_url.h"
#include "validation/sources/http_client.h"
#include "validation/validator/validator.h"
#include "validator/whole/whole_validation.h"

namespace vmfv {
namespace {

namespace fs = std::filesystem;

constexpr int kRemotePort = 1234;

std::string suiteDir() {
  const char* dir = std::getenv("VMFV_SUITE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/usr/share/json-schema-test-suite";
}

// JSON text of a decoded value; numbers as they were written.
void writeJson(const json::Value& v, std::string& out) {
  switch (v.kind()) {
    case json::Kind::kNull: out += "null"; return;
    case json::Kind::kBoolean: out += v.boolean() ? "true" : "false"; return;
    case json::Kind::kNumber: out += v.number(); return;
    case json::Kind::kString: out += testrun::jsonString(std::string(v.string())); return;
    case json::Kind::kArray: {
      out += '[';
      bool first = true;
      for (const json::Value& e : v.elements()) {
        if (!first) out += ',';
        first = false;
        writeJson(e, out);
      }
      out += ']';
      return;
    }
    case json::Kind::kObject: {
      out += '{';
      bool first = true;
      for (const json::Member& m : v.members()) {
        if (!first) out += ',';
        first = false;
        writeJson(json::Value::makeString(m.name), out);
        out += ':';
        writeJson(m.value, out);
      }
      out += '}';
      return;
    }
  }
}

// The schema text as this tool sees a schema of that draft: a root object
// without "$schema" gets the draft's meta-schema address, since the suite
// states the draft by its folder only.
// Writes a file the plain way: the thousands of small files of a run need
// none of the care that the formatted copy gets.
bool writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string schemaText(const json::Value& schema, int draft) {
  std::string text;
  writeJson(schema, text);
  if (schema.isObject() && schema.find("$schema") == nullptr) {
    std::string declared = "{\"$schema\":\"http://json-schema.org/draft-0" + std::to_string(draft) +
                           "/schema#\"";
    text = declared + (schema.size() == 0 ? "" : ",") + text.substr(1);
  }
  return text;
}

struct Expected {
  std::map<std::string, std::string> reasons;  // case key -> reason
};

// Lines "file | group | test | reason"; '#' starts a comment line.
Expected readExpectedDifferences() {
  Expected expected;
  std::ifstream in(vmfv::testrun::sourceDir() + "/tests/suite/expected_differences.txt");
  EXPECT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> parts;
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      size_t bar = line.find(" | ", start);
      if (bar == std::string::npos) break;
      parts.push_back(line.substr(start, bar - start));
      start = bar + 3;
    }
    parts.push_back(line.substr(start));
    EXPECT_EQ(parts.size(), 4u) << "malformed line: " << line;
    if (parts.size() != 4) continue;
    expected.reasons[parts[0] + " | " + parts[1] + " | " + parts[2]] = parts[3];
  }
  return expected;
}

// Runs every case of one draft.
void runDraft(int draft, const Expected& expected, sources::HttpClient& http) {
  const std::string draftDir = "draft" + std::to_string(draft);
  const fs::path testsDir = fs::path(suiteDir()) / "tests" / draftDir;
  ASSERT_TRUE(fs::is_directory(testsDir)) << testsDir;

  // The required tests, and the format tests: one file optional/format.json
  // (drafts 4 and 6) or a folder optional/format/ (draft 7).
  std::vector<fs::path> files;
  for (const fs::path& dir : {testsDir, testsDir / "optional" / "format"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
  }
  if (fs::is_regular_file(testsDir / "optional" / "format.json")) {
    files.push_back(testsDir / "optional" / "format.json");
  }
  std::sort(files.begin(), files.end());

  testrun::TempDir work("vmfv-suite");
  ASSERT_FALSE(work.path().empty());
  const std::string schemaPath = testrun::nativePath(work.path() + "/schema.json");
  const std::string documentPath = testrun::nativePath(work.path() + "/document.json");
  const std::string schemaSource = uri::fileUrlFromPath(schemaPath);
  const std::string documentSource = uri::fileUrlFromPath(documentPath);

  int total = 0, passed = 0, listed = 0;
  for (const fs::path& file : files) {
    const std::string fileKey = fs::relative(file, testsDir.parent_path()).generic_string();
    Result<std::string> text = localFileSystem().readFile(file.string());
    ASSERT_TRUE(text.ok()) << text.message();
    Result<std::unique_ptr<json::Document>> doc = json::decode(std::move(text.value()));
    ASSERT_TRUE(doc.ok()) << fileKey << ": " << doc.message();
    for (const json::Value& group : doc.value()->root().elements()) {
      const std::string groupName(group.find("description")->string());
      ASSERT_TRUE(writeText(schemaPath, schemaText(*group.find("schema"), draft)));
      for (const json::Value& test : group.find("tests")->elements()) {
        const std::string testName(test.find("description")->string());
        const bool valid = test.find("valid")->boolean();
        std::string data;
        writeJson(*test.find("data"), data);
        ASSERT_TRUE(writeText(documentPath, data));

        std::unique_ptr<validator::Validation> v =
            validator::testing::validate(schemaSource, documentSource, localFileSystem(), http);
        const report::Outcome& outcome = v->outcome();
        const bool agrees = !outcome.failed && outcome.result.valid() == valid;

        const std::string key = fileKey + " | " + groupName + " | " + testName;
        const auto reason = expected.reasons.find(key);
        ++total;
        if (agrees) ++passed;
        if (reason != expected.reasons.end()) ++listed;
        if (agrees && reason != expected.reasons.end()) {
          ADD_FAILURE() << "listed as a difference but passes: " << key;
        } else if (!agrees && reason == expected.reasons.end()) {
          ADD_FAILURE() << "unexpected difference: " << key << "\n  expected "
                        << (valid ? "valid" : "invalid") << ", got:\n"
                        << report::formatReport(outcome);
        }
      }
    }
  }
  std::cout << draftDir << ": " << passed << " passed, " << listed << " expected differences, " << total
            << " cases\n";
}

// One test for all drafts: the server's port is fixed by the suite's
// remote addresses, so two of these cannot run side by side.
TEST(JsonSchemaTestSuite, CasesPassOrDifferForAListedReason) {
  testrun::ProxiesCleared proxiesCleared;
  testrun::LoopbackServer server;
  ASSERT_EQ(server.start({.root = suiteDir() + "/remotes", .port = kRemotePort}), "")
      << "the suite's remotes are served on 127.0.0.1:" << kRemotePort;
  const Expected expected = readExpectedDifferences();
  std::unique_ptr<sources::HttpClient> http = sources::makeCurlHttpClient();
  for (int draft : {4, 6, 7}) {
    SCOPED_TRACE("draft " + std::to_string(draft));
    runDraft(draft, expected, *http);
  }
}

}  // namespace
}  // namespace vmfv
