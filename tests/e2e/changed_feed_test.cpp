// A feed that changes while its formatted copy is written: cut short, or
// rewritten in place with its size kept and its time of last change set
// back (as `rsync --inplace -t` leaves it). The copy goes to a named pipe
// that the test reads, so that the run waits at a known place while the
// test changes the feed. Either change ends the run with the one line that
// says the file changed (stage "read" in the json style), never with a
// fault or a verdict found in bytes that are neither version.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace vmfv::e2e {
namespace {

namespace stdfs = std::filesystem;

// [111,111,...]: 16 MiB, far beyond what the run reads ahead before the
// pipe is full.
std::string numbersFeed() {
  std::string feed = "[";
  while (feed.size() < (size_t{16} << 20)) feed += "111,";
  feed += "111]";
  return feed;
}

stdfs::path native(const std::string& path) { return stdfs::path(std::u8string(path.begin(), path.end())); }

void cutShort(const std::string& feed) { stdfs::resize_file(native(feed), size_t{2} << 20); }

void rewriteInPlace(const std::string& feed) {
  const stdfs::file_time_type written = stdfs::last_write_time(native(feed));
  {
    std::fstream file(native(feed), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff{12} << 20);
    file << "\"a\",\"b\",\"c\",";  // a string where an integer was: the same length as 111,111,111,
  }
  stdfs::last_write_time(native(feed), written);
}

TEST(ChangedFeed, WhileTheCopyIsWrittenEndsTheRun) {
  const std::string feed = numbersFeed();
  const struct {
    const char* name;
    std::function<void(const std::string&)> change;
  } changes[] = {{"cut short", cutShort}, {"rewritten in place, its time set back", rewriteInPlace}};
  for (const auto& c : changes) {
    for (const std::string style : {"text", "json"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + style);
      Sandbox box;
      box.write({{"feed.json", feed}, {"schema.json", R"({"items": {"type": "integer"}})"}});
      const std::string pipe = box.dir() + "/copy.fifo";
      if (std::string why = testrun::makeFifo(pipe); !why.empty()) GTEST_SKIP() << why;

      RunResult r;
      std::atomic<bool> opened{false};
      std::thread run([&] {
        r = box.run({"-feed", "feed.json", "-schema", "schema.json", "-output", "copy.fifo", "-report", style});
        // A run that never opened the pipe would leave the reader below
        // waiting for ever: a writer of our own lets it go.
        if (!opened) std::ofstream(native(pipe), std::ios::binary).flush();
      });
      std::string copy;
      {
        std::ifstream in(native(pipe), std::ios::binary);
        opened = true;
        std::string piece(size_t{64} << 10, '\0');
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        copy.append(piece, 0, static_cast<size_t>(in.gcount()));
        c.change(box.dir() + "/feed.json");
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
          copy.append(piece, 0, static_cast<size_t>(in.gcount()));
        }
      }
      run.join();

      const std::string line = box.expand(
          "Error reading JSON file '{dir}/feed.json': read {dir}/feed.json: the file changed while it was being read");
      if (style == "text") {
        EXPECT_EQ(r.out, line + "\n");
      } else {
        EXPECT_EQ(r.out, "{\n  \"feed\": \"feed.json\",\n  \"failure\": {\"stage\": \"read\", \"message\": " +
                             jsonString(line) + ", \"line\": null, \"column\": null}\n}\n");
      }
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_GT(copy.size(), 0u);
    }
  }
}

}  // namespace
}  // namespace vmfv::e2e
