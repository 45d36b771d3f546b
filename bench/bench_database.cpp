// The benchmark database: 32767 listings written in one pass.
#include "bench/bench_database.h"

#include "door/data/listing_db.h"
#include "door/runtime/call_state.h"

namespace bk {

// Turns built-in boards into numbered listings, encodes them into one string and saves it.
ListingRecord BenchListing(int n) {
  // Cycles through built-in boards 1 to 4: listing 3 copies board 4, listing 4 board 1.
  ListingRecord l = BuiltInListing(1 + n % 4);
  l.Status = kStatusEntered;
  l.RecordNumber = static_cast<int16_t>(n);
  l.BoardName = "Board number " + std::to_string(n);
  l.InfoBy = "Bench Caller";
  return l;
}

void BenchDoor::Start() {
  SetUp();
  GoRemote();
  Call.AnsiEnabled = false;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(kMaxListings) * listing_layout::kRecordSize);
  // n is an int because an int16_t could never pass 32767 to end the loop.
  for (int n = 1; n <= kMaxListings; ++n) {
    ListingBytes b = EncodeListing(BenchListing(n));
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  WriteFileBytes(dir_ / kListingFileName, bytes);
}

void BenchDoor::FreshCall() {
  Call.LogonTime = clock_.SecondsSinceMidnight();
  line_->sent.clear();
}

}  // namespace bk
