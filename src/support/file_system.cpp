/*
 * Supplies the move of Bytes and the defaults that a FileSystem inherits. The defaults build on
 * one another: mapRegularFile calls mapFile, which calls readFile, so an override of either lower
 * one also changes what the calls above it return.
 */
#include "support/file_system.h"

#include <memory>
#include <string>
#include <utility>

namespace vmfv {

Bytes& Bytes::operator=(Bytes&& other) noexcept {
  if (this != &other) {
    // Has to come before the fields are overwritten, since they are the only record of the mapping
    // held so far.
    unmap();
    owned_ = std::move(other.owned_);
    mapped_ = std::exchange(other.mapped_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
    file_ = std::exchange(other.file_, kNoFile);
    guard_ = std::exchange(other.guard_, -1);
    stamp_ = std::exchange(other.stamp_, std::nullopt);
  }
  return *this;
}

Result<Bytes> FileSystem::mapFile(const std::string& path) const {
  Result<std::string> text = readFile(path);
  if (!text.ok()) return text.error();
  return Bytes(std::move(text).value());
}

Result<Bytes> FileSystem::mapRegularFile(const std::string& path, uint64_t maxBytes) const {
  Result<Bytes> bytes = mapFile(path);
  // A size of exactly maxBytes passes; a failed mapFile skips the test and is returned as it is.
  if (bytes.ok() && bytes.value().size() > maxBytes) return Status::failure(largerThanText(path, maxBytes));
  return bytes;
}

std::string largerThanText(std::string_view path, uint64_t maxBytes) {
  std::string text = "read ";
  text.append(path).append(": larger than ").append(std::to_string(maxBytes)).append(" bytes");
  return text;
}

Result<std::unique_ptr<FileSystem>> FileSystem::keepStreamCopy(const std::string&, const StreamWatch&) const {
  return std::unique_ptr<FileSystem>();
}

}  // namespace vmfv
