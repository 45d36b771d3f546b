// Block reads of BrdKeep.Dat for the whole-list scans, and the fields they test read in place.
#include "door/data/listing_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "door/base/record_codec.h"
#include "door/data/listing_db.h"
#include "door/data/record_file.h"
#include "platform/files.h"

namespace bk {
namespace {

namespace L = listing_layout;

// A scan's reads grow from a few records (a browse shows its first card at once) to about a
// quarter of a megabyte: large enough that the whole list takes under two hundred reads, small
// enough to stay in the processor's cache while it is tested.
constexpr int32_t kFirstBlockRecords = 8;
constexpr int32_t kBlockRecords = 192;
// A block is read straight into its records, which must then lie back to back.
static_assert(sizeof(ListingBytes) == L::kRecordSize);

char UpperByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Opens the list to read, without blocking, so that a FIFO put in place of the file cannot hold
// the door.
int OpenToRead(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) EndOnFileError(kListingFileName, {DosErrorFromErrno(errno, false), "open"});
  return fd;
}

// Reads up to n bytes at offset; the count read, fewer where the file ends.
size_t ReadBlock(int fd, int64_t offset, uint8_t* buf, size_t n) {
  size_t got = 0;
  FileStatus status;
  while (got < n) {
    ssize_t part = pread(fd, buf + got, n - got, offset + static_cast<int64_t>(got));
    if (part < 0 && errno == EINTR) continue;
    if (part < 0) {
      status = {DosErrorFromErrno(errno, false), "read"};
      break;
    }
    if (part == 0) break;
    got += static_cast<size_t>(part);
  }
  EndOnFileError(kListingFileName, status);
  return got;
}

}  // namespace

std::string_view RawText(ListingView record, size_t offset, size_t capacity) {
  return TextView(record, offset, capacity);
}

int16_t RawInt16(ListingView record, size_t offset) { return GetInt16(record, offset); }

int32_t RawInt32(ListingView record, size_t offset) { return GetInt32(record, offset); }

int16_t RawStatus(ListingView record) { return EffectiveStatus(RawInt16(record, L::kStatus)); }

bool ContainsUpperCased(std::string_view text, std::string_view upper) {
  if (upper.empty()) return true;
  if (upper.size() > text.size()) return false;
  // Compared in place, each byte upper-cased as it is looked at.
  const size_t last = text.size() - upper.size();
  for (size_t i = 0; i <= last; ++i) {
    if (UpperByte(text[i]) != upper[0]) continue;
    size_t k = 1;
    while (k < upper.size() && UpperByte(text[i + k]) == upper[k]) ++k;
    if (k == upper.size()) return true;
  }
  return false;
}

ListingScan::ListingScan(const std::string& folder, int16_t count)
    : folder_(folder), count_(std::max<int16_t>(count, 0)), next_block_(kFirstBlockRecords) {}

const ListingBytes* ListingScan::Record(int16_t n) {
  if (n < 1 || n > count_) return nullptr;
  if (first_ == 0 || n < first_ || n >= first_ + held_) {
    const int32_t wanted = std::min<int32_t>(next_block_, count_ - n + 1);
    next_block_ = std::min(next_block_ * 2, kBlockRecords);
    block_.resize(static_cast<size_t>(wanted));
    if (!file_.Valid()) file_.Reset(OpenToRead(ListingFilePath(folder_)));
    const size_t got = ReadBlock(file_.Get(), static_cast<int64_t>(n - 1) * L::kRecordSize,
                                 block_.front().data(), block_.size() * L::kRecordSize);
    first_ = n;
    held_ = static_cast<int32_t>(got / L::kRecordSize);
    if (held_ == 0) {
      first_ = 0;
      return nullptr;
    }
  }
  return &block_[static_cast<size_t>(n - first_)];
}

ListingRecord ListingScan::Decode(int16_t n) {
  const ListingBytes* bytes = Record(n);
  ListingRecord record;
  if (bytes != nullptr) record = DecodeListing(*bytes);
  record.RecordNumber = n;
  return record;
}

void ListingScan::Forget() {
  file_.Reset();
  first_ = 0;
  held_ = 0;
  next_block_ = kFirstBlockRecords;
}

}  // namespace bk
