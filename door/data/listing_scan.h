// Whole-list scans of BrdKeep.Dat: records read many at a time, each block with one positioned
// read of its own, and the fields a scan tests read straight from a record's bytes, so that
// only a hit is decoded into a ListingRecord. Readers take no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/data/listing_record.h"
#include "platform/unique_fd.h"

namespace bk {

// Fields of an encoded listing, read in place (a length byte past the capacity is taken as the
// capacity, as DecodeListing does).
std::string_view RawText(ListingView record, size_t offset, size_t capacity);
int16_t RawInt16(ListingView record, size_t offset);
int32_t RawInt32(ListingView record, size_t offset);
// The Status of an encoded listing as the rights and the scans take it (EffectiveStatus).
int16_t RawStatus(ListingView record);
// True when `text` upper-cased (letters a to z) contains `upper`, which is upper-cased already.
bool ContainsUpperCased(std::string_view text, std::string_view upper);

// One scan over records 1..count of BrdKeep.Dat in `folder`, where count comes from the
// CountListings that began the scan. A block is read when a record outside the one held is asked
// for, so a scan sees what other nodes wrote before each block was read. The file is opened at the
// first block and kept open until Forget or the end of the scan: every save writes the records in
// place, so a positioned read on the open file sees it as a fresh open would, and what a later
// block reads costs one system call.
class ListingScan {
 public:
  ListingScan(const std::string& folder, int16_t count);

  int16_t Count() const { return count_; }
  // The bytes of record n (1..Count()); nullptr when the file no longer reaches record n (it was
  // cut back since the scan began), which ends the scan there. Any other failure ends the
  // program with the DOS error number, as ReadListing does.
  const ListingBytes* Record(int16_t n);
  // Record n decoded, with RecordNumber set to n, the position it was read from.
  ListingRecord Decode(int16_t n);
  // Drops the block held and closes the file, so that the next record asked for is read from the
  // file found under the name again (after the caller spent time at a card, say, during which a
  // new list may have been put in place of the old one).
  void Forget();

 private:
  std::string folder_;
  UniqueFd file_;
  int16_t count_;
  std::vector<ListingBytes> block_;  // records back to back, as in the file
  int32_t first_ = 0;                // the record block_ starts with; 0 when nothing is held
  int32_t held_ = 0;                 // whole records in block_
  int32_t next_block_;               // records the next read asks for
};

// The first record from `first` to scan.Count() whose bytes satisfy `test` (which takes a
// ListingView), or 0.
template <typename Test>
int16_t FindRecord(ListingScan& scan, int16_t first, Test test) {
  for (int32_t n = first; n >= 1 && n <= scan.Count(); ++n) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(n));
    if (record == nullptr) return 0;
    if (test(ListingView(*record))) return static_cast<int16_t>(n);
  }
  return 0;
}

}  // namespace bk
