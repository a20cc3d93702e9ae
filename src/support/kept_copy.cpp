/*
 * Drains a stream once and wraps the copy in a file system that answers for it.
 * keepLocalStreamCopy leaves the draining to copyStream and passes on its failure or its null;
 * otherwise the copy moves into a KeptCopyFileSystem. From then on readFile and mapFile turn to
 * the copy when asked for the kept path, and the remaining calls are forwarded to the base, save a
 * request to keep that same path again.
 */
#include "support/kept_copy.h"

#include <utility>

#include "support/platform/stream_copy.h"

namespace vmfv::internal {
namespace {

class KeptCopyFileSystem final : public FileSystem {
 public:
  KeptCopyFileSystem(const FileSystem& base, std::string path, std::unique_ptr<StreamCopy> copy)
      : base_(base), path_(std::move(path)), copy_(std::move(copy)) {}

  PathStyle pathStyle() const override { return base_.pathStyle(); }
  Result<std::string> makeAbsolute(std::string_view path) const override { return base_.makeAbsolute(path); }

  Result<std::string> readFile(const std::string& path) const override {
    // The match is on the exact text of the path: with "in/pipe" kept, "./in/pipe" goes to the
    // base, which meets the stream itself and not the copy.
    return path == path_ ? copy_->read() : base_.readFile(path);
  }

  Result<Bytes> mapFile(const std::string& path) const override {
    return path == path_ ? copy_->map() : base_.mapFile(path);
  }

  // Whatever `path` is, it is no regular file: the base says so.
  Result<Bytes> mapRegularFile(const std::string& path, uint64_t maxBytes) const override {
    return base_.mapRegularFile(path, maxBytes);
  }

  Status createDirectories(const std::string& dir) const override { return base_.createDirectories(dir); }

  Result<std::unique_ptr<ReplacementFile>> replaceFile(const std::string& path) const override {
    return base_.replaceFile(path);
  }

  Result<std::unique_ptr<FileSystem>> keepStreamCopy(const std::string& path,
                                                     const StreamWatch& watch) const override {
    // Passing this on would have the base drain the same stream a second time.
    if (path == path_) return std::unique_ptr<FileSystem>();  // already kept
    return base_.keepStreamCopy(path, watch);
  }

 private:
  const FileSystem& base_;
  std::string path_;
  std::unique_ptr<StreamCopy> copy_;
};

}  // namespace

Result<std::unique_ptr<FileSystem>> keepLocalStreamCopy(const FileSystem& base, const std::string& path,
                                                        const StreamWatch& watch) {
  Result<std::unique_ptr<StreamCopy>> copy = copyStream(path, watch);
  if (!copy.ok()) return copy.error();
  if (copy.value() == nullptr) return std::unique_ptr<FileSystem>();
  return std::unique_ptr<FileSystem>(std::make_unique<KeptCopyFileSystem>(base, path, std::move(copy).value()));
}

}  // namespace vmfv::internal
