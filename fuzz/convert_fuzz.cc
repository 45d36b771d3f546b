// Any bytes taken as old records convert without fault, and every current record read from
// them writes back to bytes that read the same.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/data/color_scheme.h"
#include "door/data/listing_record.h"
#include "door/data/protocol_table.h"
#include "tools/common/listing_conversion.h"
#include "tools/common/old_records.h"

// Holds in every build type, unlike assert.
#define Check(condition)            \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (false)

namespace {

// The input, repeated or cut to exactly N bytes.
template <size_t N>
std::array<uint8_t, N> Record(const uint8_t* data, size_t size) {
  std::array<uint8_t, N> bytes{};
  for (size_t i = 0; i < N && size > 0; ++i) bytes[i] = data[i % size];
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto old = Record<bk::old_listing_layout::kRecordSize>(data, size);
  bk::ListingRecord converted = bk::ConvertListing(bk::DecodeOldListing(old.data()));
  Check(converted.AreaCode.size() <= 3 && converted.LastFour.size() <= 4);
  Check(bk::DecodeListing(bk::EncodeListing(converted).data()) == converted);

  auto listing = Record<bk::listing_layout::kRecordSize>(data, size);
  bk::ListingRecord read = bk::DecodeListing(listing.data());
  Check(bk::DecodeListing(bk::EncodeListing(read).data()) == read);

  auto protocols = Record<bk::protocol_layout::kRecordSize>(data, size);
  bk::ProtocolTable table = bk::DecodeProtocolTable(protocols.data());
  Check(bk::DecodeProtocolTable(bk::EncodeProtocolTable(table).data()) == table);
  bk::OldProtocolTable old_table =
      bk::DecodeOldProtocolTable(Record<bk::old_protocol_layout::kRecordSize>(data, size).data());
  Check(bk::DecodeOldProtocolTable(bk::EncodeOldProtocolTable(old_table).data()) == old_table);

  auto colors = Record<bk::color_layout::kRecordSize>(data, size);
  Check(bk::EncodeColorScheme(bk::DecodeColorScheme(colors.data())) == colors);
  return 0;
}
