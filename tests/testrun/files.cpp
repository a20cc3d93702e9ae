/*
 * Gives the tests plain string functions over std::filesystem and the file streams, plus the text
 * helpers that build expected output. Paths come in as UTF-8 and are converted at each call into
 * the library, then converted back when a name is handed out. File system errors mostly end up in
 * an error code and show only as an empty or false result. TempDir builds on these functions: it
 * claims a fresh directory and gives it to removeTree at the end.
 */
#include "testrun/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "support/path_rules.h"

namespace vmfv::testrun {

namespace stdfs = std::filesystem;

namespace {

// Paths are UTF-8 here; the standard library converts to the system's own
// form of names (UTF-16 on Windows) only from char8_t texts.
stdfs::path fromUtf8(const std::string& text) { return stdfs::path(std::u8string(text.begin(), text.end())); }

// The way back from fromUtf8. The separators stay as the path has them.
std::string utf8(const stdfs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  // Read as unsigned: with a signed char, 0xC3 would be negative, pass the test for control
  // characters and be escaped.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string nativePath(std::string path) {
  if (kNativePathStyle == PathStyle::kDriveLetter) path = replaceAll(std::move(path), "/", "\\");
  return path;
}

std::string expandDir(const std::string& text, const std::string& dir) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", from)) {
    // Copies the text since the last match. The inserted directory is never searched, since the
    // search runs over the original text.
    out.append(text, from, at - from).append(dir);
    size_t end = at + 5;
    // A colon ends the path only when a space follows, so "{dir}/a.json: no such file" yields
    // /a.json.
    while (end < text.size() && text[end] != '\'' && text[end] != '"' && text[end] != '\n' &&
           text.compare(end, 2, ": ") != 0) {
      ++end;
    }
    out.append(nativePath(text.substr(at + 5, end - at - 5)));
    from = end;
  }
  return out.append(text, from);
}

std::string readWhole(const std::string& path) {
  std::ifstream in(fromUtf8(path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool writeWhole(const std::string& path, const std::string& content) {
  std::ofstream out(fromUtf8(path), std::ios::binary);
  out << content;
  // Flushing first brings out errors that buffered bytes would hide until the destructor.
  return static_cast<bool>(out.flush());
}

bool makeDirectories(const std::string& path) {
  std::error_code error;
  stdfs::create_directories(fromUtf8(path), error);
  // create_directories also returns false when the directory already exists, so the result is
  // judged by what is there now.
  return !error && stdfs::is_directory(fromUtf8(path), error);
}

void listTree(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& found) {
  std::error_code error;
  for (const stdfs::directory_entry& e : stdfs::directory_iterator(fromUtf8(dir), error)) {
    const std::string name = utf8(e.path().filename());
    const std::string full = utf8(e.path());
    // A link to a directory is listed as a leaf, so a link to its own parent cannot cause endless
    // recursion.
    if (e.is_directory(error) && !e.is_symlink(error)) {
      found[prefix + name + "/"] = "";
      listTree(full, prefix + name + "/", found);
    } else {
      found[prefix + name] = readWhole(full);
    }
  }
}

void removeTree(const std::string& path) {
  std::error_code error;
  const stdfs::path root = fromUtf8(path);
  // Looks at the link itself, so a dangling link still counts as existing and is removed.
  if (!stdfs::exists(stdfs::symlink_status(root, error))) return;
  stdfs::permissions(root, stdfs::perms::owner_all, stdfs::perm_options::add, error);
  // Of a link to a directory only the link goes, and the target keeps its contents.
  if (stdfs::is_directory(stdfs::symlink_status(root, error))) {
    for (const stdfs::directory_entry& e : stdfs::directory_iterator(root, error)) removeTree(utf8(e.path()));
  }
  stdfs::remove(root, error);
}

TempDir::TempDir(const std::string& prefix) {
  const std::string base = ::testing::TempDir();
  std::mt19937_64 random(std::random_device{}());
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const stdfs::path candidate = fromUtf8(base + prefix + "-" + std::to_string(random() % 1000000000));
    // Creating the directory is what claims the name: if it is already taken, the result is false
    // and another suffix is tried.
    if (!stdfs::create_directory(candidate, error)) continue;
    const stdfs::path real = stdfs::canonical(candidate, error);
    path_ = nativePath(utf8(error ? candidate : real));
    return;
  }
}

TempDir::~TempDir() {
  if (!path_.empty()) removeTree(path_);
}

}  // namespace vmfv::testrun
