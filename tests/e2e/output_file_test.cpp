// The formatted copy replaces the output file whole or not at all. A write
// that fails half way is made with a file-size limit on the child (where the
// system has one): the old bytes must survive (also when the output is the
// feed itself, which the validator reads next), the failure line and the
// full report follow, and no temporary file is left behind. Permission bits
// (where the system has them) and symbolic links at the output path are
// kept. The run's own standard streams, named as output, are written as
// streams.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/e2e_support.h"
#include "support/path_rules.h"

namespace vmfv::e2e {
namespace {

// A feed of `n` items, item 3 without its "id", compact and re-indented.
struct Feed {
  std::string compact;
  std::string formatted;
};

Feed itemsFeed(int n) {
  Feed feed{"[", "[\n"};
  for (int i = 0; i < n; ++i) {
    const std::string name = "\"item " + std::to_string(i) + "\"";
    const std::string id = i == 3 ? "" : std::to_string(i);
    if (i != 0) {
      feed.compact += ",";
      feed.formatted += ",\n";
    }
    if (id.empty()) {
      feed.compact += "{\"name\":" + name + "}";
      feed.formatted += "  {\n    \"name\": " + name + "\n  }";
    } else {
      feed.compact += "{\"id\":" + id + ",\"name\":" + name + "}";
      feed.formatted += "  {\n    \"id\": " + id + ",\n    \"name\": " + name + "\n  }";
    }
  }
  feed.compact += "]\n";
  feed.formatted += "\n]\n";
  return feed;
}

const char kSchema[] = R"({"items": {"required": ["id"]}})";
const char kReport[] = "The document is not valid. Found 1 errors:\n1) Field: 3, Error: id is required\n";

// Every entry of the sandbox: name -> bytes, and for links their text.
std::map<std::string, std::string> entries(const Sandbox& box) {
  std::map<std::string, std::string> found;
  testrun::listTree(box.dir(), "", found);
  for (auto& [name, bytes] : found) {
    if (std::optional<std::string> link = testrun::linkText(box.dir() + "/" + name)) bytes = "-> " + *link;
  }
  return found;
}

TEST(OutputFile, ReplacedWholeOrNotAtAll) {
  const Feed feed = itemsFeed(200);
  // Well above what a run prints, well below the size of the copy.
  constexpr uint64_t kLimit = 4096;
  ASSERT_GT(feed.formatted.size(), 2 * kLimit);
  const struct {
    const char* name;
    std::string output;  // as given on the command line
    std::string target;  // the file that gets the copy
    unsigned mode;       // of the target before the run
  } cases[] = {
      {"the feed itself", "feed.json", "feed.json", 0644},
      {"another file with odd permission bits", "copy.json", "copy.json", 0604},
      {"a link to a file in another directory", "link.json", "data/target.json", 0640},
      {"a link to a link, by absolute path", "{dir}/link2.json", "data/target.json", 0640},
  };
  for (bool limited : {true, false}) {
    if (limited && !testrun::canLimitFileSize()) continue;  // covered by the unit tests of the replacement
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (limited ? ", write cut short" : ", written"));
      Sandbox box;
      box.write({{"feed.json", feed.compact}, {"schema.json", kSchema}, {"copy.json", "old copy"},
                 {"data/target.json", "old target"}});
      const std::string link = testrun::makeSymbolicLink("data/target.json", box.dir() + "/link.json");
      if (!link.empty()) GTEST_SKIP() << link;
      ASSERT_EQ(testrun::makeSymbolicLink(box.dir() + "/link.json", box.dir() + "/link2.json"), "");
      const std::string target = box.dir() + "/" + c.target;
      const bool modes = testrun::setPermissionBits(target, c.mode);
      const std::map<std::string, std::string> before = entries(box);
      ASSERT_TRUE(before.at("link.json").starts_with("-> ")) << "no link was made";

      RunOptions options;
      if (limited) options.fileSizeLimit = kLimit;
      RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", c.output}, options);

      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      if (modes) {
        EXPECT_EQ(testrun::permissionBits(target), c.mode);
      }
      std::map<std::string, std::string> expected = before;
      if (limited) {
        const std::string output = box.expand(c.output);
        EXPECT_EQ(r.out, "Error writing formatted JSON to '" + output + "': write " + output + ": file too large\n" +
                             kReport);
      } else {
        EXPECT_EQ(r.out, kReport);
        expected[c.target] = feed.formatted;
      }
      // Nothing else changed: no temporary file, the links still links.
      EXPECT_EQ(entries(box), expected);
    }
  }
}

// A path that stands for one of the run's own streams (/dev/stdout,
// /dev/stderr, /proc/self/fd/N) is written as that stream, where the run's
// output goes: appended to a log opened with `>>`, and before the report on
// a file opened with `>`. The log is never replaced by a file holding the
// copy alone.
TEST(OutputFile, StandardStreamsAreWrittenAsTheyAre) {
  if (kNativePathStyle != PathStyle::kPosix) GTEST_SKIP() << "Windows has no /dev/stdout";
  const std::string copy = "[\n  1\n]\n";
  const std::string report = "The document is valid\n";
  const std::string log = "earlier log line\n";
  const struct {
    const char* name;
    const char* output;
    bool appended;
    std::string out;
    std::string err;
  } cases[] = {
      {"standard output appended to a log", "/dev/stdout", true, log + copy + report, log},
      {"standard error appended to a log", "/dev/stderr", true, log + report, log + copy},
      {"standard output by its descriptor", "/proc/self/fd/1", true, log + copy + report, log},
      {"standard output written from its start", "/dev/stdout", false, copy + report, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox box;
    box.write({{"feed.json", "[1]\n"}, {"schema.json", "{}"}});
    RunOptions options;
    if (c.appended) options.appendToOutput = log;
    const RunResult r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", c.output}, options);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
}  // namespace vmfv::e2e
