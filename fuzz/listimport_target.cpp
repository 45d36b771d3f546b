// Any Listtext.Txt content becomes 24 lines (fed whole or in two pieces alike) and one record that
// encodes and decodes to itself; the importer's whole run appends exactly that record to a
// database and erases Listtext.Txt.
#include "door/base/ending.h"
#include "door/data/listing_db.h"
#include "door/runtime/environment.h"
#include "fuzz/fuzz_targets.h"
#include "tools/common/list_import.h"

namespace bk::fuzz {

int ListImportTarget(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ImportLineReader reader;
  const size_t split = size == 0 ? 0 : data[0] % size;
  if (reader.Feed(text.substr(0, split))) reader.Feed(text.substr(split));
  FUZZ_CHECK(reader.Lines() == SplitImportLines(text));
  for (const std::string& line : reader.Lines()) FUZZ_CHECK(line.size() <= 255);
  ListingRecord record = ImportedListing(reader.Lines(), 3);
  FUZZ_CHECK(DecodeListing(EncodeListing(record)) == record);

  const std::filesystem::path& folder = CleanScratchFolder();
  Env.working_folder = folder.string();
  std::string database;
  for (int n = 1; n <= 2; ++n) {
    ListingRecord l = BuiltInListing(n);
    l.RecordNumber = static_cast<int16_t>(n);
    ListingBytes b = EncodeListing(l);
    database.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  WriteBytes(folder / kListingFileName, database);
  WriteBytes(folder / kImportFileName, text);
  const int code = RunUntilExit(ImportListing);
  const std::string after = ReadBytes(folder / kListingFileName);
  const bool erased = !std::filesystem::exists(folder / kImportFileName);
  Env.working_folder.clear();
  FUZZ_CHECK(code == 0);
  FUZZ_CHECK(erased);
  FUZZ_CHECK(after.size() == 3 * listing_layout::kRecordSize);
  FUZZ_CHECK(after.compare(0, database.size(), database) == 0);
  ListingBytes appended = EncodeListing(record);
  FUZZ_CHECK(after.compare(database.size(), appended.size(),
                           reinterpret_cast<const char*>(appended.data()), appended.size()) == 0);
  return 0;
}

}  // namespace bk::fuzz
