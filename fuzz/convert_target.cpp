// Any bytes taken as old records convert without fault, every current record read from them
// writes back to bytes that read the same, and the converters' layout test takes any file.
#include <array>

#include "door/base/ending.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/data/protocol_table.h"
#include "door/runtime/environment.h"
#include "fuzz/fuzz_targets.h"
#include "tools/common/layout_guard.h"
#include "tools/common/listing_conversion.h"
#include "tools/common/old_records.h"

namespace bk::fuzz {
namespace {

// The input, repeated or cut to exactly N bytes.
template <size_t N>
std::array<uint8_t, N> Record(const uint8_t* data, size_t size) {
  std::array<uint8_t, N> bytes{};
  for (size_t i = 0; i < N && size > 0; ++i) bytes[i] = data[i % size];
  return bytes;
}

}  // namespace

int ConvertTarget(const uint8_t* data, size_t size) {
  auto old = Record<old_listing_layout::kRecordSize>(data, size);
  ListingRecord converted = ConvertListing(DecodeOldListing(old));
  FUZZ_CHECK(converted.AreaCode.size() <= 3 && converted.LastFour.size() <= 4);
  FUZZ_CHECK(DecodeListing(EncodeListing(converted)) == converted);

  auto listing = Record<listing_layout::kRecordSize>(data, size);
  ListingRecord read = DecodeListing(listing);
  FUZZ_CHECK(DecodeListing(EncodeListing(read)) == read);

  auto protocols = Record<protocol_layout::kRecordSize>(data, size);
  ProtocolTable table = DecodeProtocolTable(protocols);
  FUZZ_CHECK(DecodeProtocolTable(EncodeProtocolTable(table)) == table);
  OldProtocolTable old_table =
      DecodeOldProtocolTable(Record<old_protocol_layout::kRecordSize>(data, size));
  FUZZ_CHECK(DecodeOldProtocolTable(EncodeOldProtocolTable(old_table)) == old_table);

  auto colors = Record<color_layout::kRecordSize>(data, size);
  FUZZ_CHECK(EncodeColorScheme(DecodeColorScheme(colors)) == colors);

  // The whole input as the data files a converter is started on: the layout tests decide on
  // sizes and record numbers alone and never end the program.
  const std::filesystem::path& folder = CleanScratchFolder();
  Env.working_folder = folder.string();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WriteBytes(folder / kListingFileName, bytes);
  WriteBytes(folder / kProtocolFileName, bytes);
  WriteBytes(folder / kColorFileName, bytes);
  const int code = RunUntilExit([&] {
    ListingFileConverted();
    FUZZ_CHECK(ProtocolFileConverted() == (size == protocol_layout::kRecordSize));
    FUZZ_CHECK(ColorFileConverted() == (size == color_layout::kRecordSize));
  });
  Env.working_folder.clear();
  FUZZ_CHECK(code == 0);
  return 0;
}

}  // namespace bk::fuzz
