// Recognising data files that are already in the current layout.
#include "tools/common/layout_guard.h"

#include <algorithm>
#include <string>
#include <vector>

#include "door/base/ending.h"
#include "door/base/record_codec.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/data/record_file.h"
#include "door/runtime/environment.h"
#include "generated/version.h"
#include "tools/common/old_layouts.h"
#include "tools/common/tool_console.h"

namespace bk {
namespace {

// Enough records to tell the strides apart without reading a large database through.
constexpr int64_t kRecordsChecked = 8;

// Presence is tested first, so the size is asked only of a file that is there.
bool HasSize(const char* name, int64_t size) {
  return DataFilePresent(Env.working_folder, name) &&
         DataFileSize(Env.working_folder, name) == size;
}

// True when the first records of `bytes` at `stride` carry the numbers 1, 2, 3 ...
bool NumbersRun(const std::vector<uint8_t>& bytes, int64_t file_size, size_t stride) {
  // The division drops a partial last record. With a stride no larger than the current record
  // size, every number read below lies inside the bytes the caller loaded.
  int64_t records = std::min<int64_t>(file_size / static_cast<int64_t>(stride), kRecordsChecked);
  // Without this the loop would not run and an empty file would count as numbered correctly.
  if (records == 0) return false;
  for (int64_t k = 1; k <= records; ++k) {
    if (GetInt16(bytes, static_cast<size_t>(k - 1) * stride) != k) return false;
  }
  return true;
}

}  // namespace

bool ProtocolFileConverted() { return HasSize(kProtocolFileName, protocol_layout::kRecordSize); }

// One record makes up the file, so its length alone tells 14 old bytes from 17 current ones.
bool ColorFileConverted() { return HasSize(kColorFileName, color_layout::kRecordSize); }

bool ListingFileConverted() {
  constexpr size_t kNew = listing_layout::kRecordSize;
  constexpr size_t kOld = old_listing_layout::kRecordSize;
  if (!DataFilePresent(Env.working_folder, kListingFileName)) return false;
  const int64_t size = DataFileSize(Env.working_folder, kListingFileName);
  if (size < static_cast<int64_t>(kNew)) return false;
  // Record 1 starts at offset 0 in either layout, so its number proves nothing and the exact size
  // decides. Two old records make 2610 bytes, below 2650, and give false here.
  if (size < static_cast<int64_t>(2 * kNew)) return size == static_cast<int64_t>(kNew);
  std::vector<uint8_t> bytes(std::min<int64_t>(size, kRecordsChecked * kNew));
  EndOnFileError(kListingFileName,
                 ReadAt(ListingFilePath(Env.working_folder), 0, bytes.data(), bytes.size()));
  // In a current file of 2650 bytes, record 2 is found at offset 1325, while offset 1305 falls
  // inside record 1. A file that counts up at both strides is taken as not converted.
  return NumbersRun(bytes, size, kNew) && !NumbersRun(bytes, size, kOld);
}

void RefuseConvertedFiles(std::initializer_list<LayoutGuard> guards) {
  bool refused = false;
  for (const LayoutGuard& guard : guards) {
    if (!guard.converted()) continue;
    ConsoleLine(std::string(guard.file_name) + " is already in the " + kVersion +
                " layout: nothing was converted.");
    refused = true;
  }
  // Ending waits until the loop is over, so one run names every converted file.
  if (refused) EndProgram(kExitAlreadyConverted);
}

}  // namespace bk
