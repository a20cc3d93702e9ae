// Bytes of a file or a response body, owned either as a string or as a
// read-only mapping of the file.
//
// Large feeds are mapped rather than read: reading 100 MB into a fresh buffer
// costs a zero-fill, a kernel copy and a page fault for every page, several
// times the work of scanning it. A mapping is valid until the Bytes goes.
//
//   Result<Bytes> feed = fs.mapFile(path);
//   std::string_view text = feed.value().view();
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vmfv {

// What tells apart the contents of a file at two moments: the same file
// (device and file number), the same size, the same time of last change of
// the contents and of the file's status. The contents' time alone can be
// set back (`touch -r`, `rsync --inplace -t`) after a rewrite in place of the
// same size; the status time moves on every write and cannot be set.
struct FileStamp {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string text) : owned_(std::move(text)) {}
  // Takes over a read-only mapping of the whole open file `file` (a file
  // descriptor or handle of the system's, kept open to tell later whether
  // the file has changed); both go on destruction.
  static Bytes adoptMapping(const char* data, size_t size, intptr_t file);
  static constexpr intptr_t kNoFile = -1;

  Bytes(Bytes&& other) noexcept { *this = std::move(other); }
  Bytes& operator=(Bytes&& other) noexcept;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { unmap(); }

  // The bytes; moving the Bytes may move a short owned text, so take views
  // only after it has reached its final place.
  std::string_view view() const {
    return mapped_ != nullptr ? std::string_view(mapped_, mappedSize_) : std::string_view(owned_);
  }
  size_t size() const { return view().size(); }
  bool isMapping() const { return mapped_ != nullptr; }

  // The file the bytes were read from, at the time they were read; none for
  // bytes from elsewhere.
  const std::optional<FileStamp>& stamp() const { return stamp_; }
  void setStamp(const FileStamp& stamp) { stamp_ = stamp; }

  // For a mapping: gives the memory of the pages within [from, to) back to
  // the system (they are read from the file again if touched later), and
  // asks for the pages of [from, to) to be read in ahead of use. Neither
  // changes the bytes; both do nothing for owned bytes.
  void release(size_t from, size_t to) const;
  void prefetch(size_t from, size_t to) const;

  // True when the file behind a mapping has changed since it was mapped (its
  // size or its time of last change differ from the stamp), or was cut
  // short while mapped (the bytes that were lost then read as zeros):
  // nothing read from the mapping may then be trusted. Asked after reading.
  bool damaged() const;

 private:
  void unmap();
  std::string owned_;
  const char* mapped_ = nullptr;
  size_t mappedSize_ = 0;
  intptr_t file_ = kNoFile;
  int guard_ = -1;  // the mapping's entry among those watched for a file cut short
  std::optional<FileStamp> stamp_;
};

}  // namespace vmfv
