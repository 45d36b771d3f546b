// Any Listtext.Txt content, fed in two pieces, becomes 24 lines and one record that encodes and
// decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/common/list_import.h"

// Holds in every build type, unlike assert.
#define Check(condition)            \
  do {                              \
    if (!(condition)) std::abort(); \
  } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bk::ImportLineReader reader;
  const size_t split = size == 0 ? 0 : data[0] % size;
  if (reader.Feed(text.substr(0, split))) reader.Feed(text.substr(split));
  Check(reader.Lines() == bk::SplitImportLines(text));
  for (const std::string& line : reader.Lines()) Check(line.size() <= 255);
  bk::ListingRecord record = bk::ImportedListing(reader.Lines(), 1);
  Check(bk::DecodeListing(bk::EncodeListing(record).data()) == record);
  return 0;
}
