// Reading Listtext.Txt and appending the listing it describes.
#include "tools/common/list_import.h"

#include "door/data/listing_db.h"
#include "door/data/record_file.h"
#include "door/runtime/ending.h"
#include "door/runtime/environment.h"
#include "door/runtime/text.h"
#include "tools/common/tool_console.h"

namespace bk {
namespace {

namespace L = listing_layout;

constexpr char kCtrlZ = 0x1a;
constexpr const char* kBells = "\a\a\a";
constexpr const char* kMark = "\xF0";  // CP437 240, the importer's line mark
constexpr int16_t kMostListings = 32767;

std::string Cut(std::string_view text, size_t capacity) {
  return std::string(text.substr(0, capacity));
}

}  // namespace

bool ImportLineReader::Feed(std::string_view piece) {
  for (char c : piece) {
    if (ended_ || line_ >= kImportLineCount) return false;
    if (c == kCtrlZ) {
      ended_ = true;
      return false;
    }
    if (c == '\n') {
      // The LF of a CR LF pair ends nothing more: the CR already ended the line.
      if (!after_cr_) ++line_;
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    if (after_cr_) {
      ++line_;
      continue;
    }
    std::string& line = lines_[line_];
    if (line.size() < kMaxText) line += c;
  }
  return !ended_ && line_ < kImportLineCount;
}

ImportLines SplitImportLines(std::string_view text) {
  ImportLineReader reader;
  reader.Feed(text);
  return reader.Lines();
}

int32_t TextToLong(std::string_view text) {
  for (size_t n = text.size(); n > 0; --n) {
    if (std::optional<int32_t> value = ParseWholeNumber(text.substr(0, n))) return *value;
  }
  return 0;
}

ListingRecord ImportedListing(const ImportLines& lines, int16_t record_number) {
  // lines[0] is line 1 of the file.
  auto line = [&lines](int n) -> const std::string& { return lines[n - 1]; };
  ListingRecord r;
  r.RecordNumber = record_number;
  r.BoardName = Cut(line(1), L::kText60);
  r.SysopName = Cut(line(2), L::kText60);
  r.AreaCode = Cut(line(3), L::kAreaCodeCap);
  r.Exchange = Cut(line(4), L::kExchangeCap);
  r.LastFour = Cut(line(5), L::kLastFourCap);
  r.PhoneText = Cut("(" + line(3) + ") " + line(4) + "-" + line(5), L::kText60);
  r.City = Cut(line(6), L::kText60);
  r.State = Cut(line(7), L::kText60);
  r.Nodes = TextToInt(line(8));
  r.SpareText.assign(1, '0');
  r.SpareNumber = 0;
  r.OnlineStorage = Cut(line(9), L::kText60);
  r.MinBaud = TextToLong(line(10));
  r.MaxBaud = TextToLong(line(11));
  r.BaudText = Cut(line(10) + " - " + line(11), L::kText60);
  r.Hours = Cut(line(12), L::kText60);
  r.PayRate = Cut(line(13), L::kText60);
  r.PayRequired = UpperCase(line(13)) == "FREE" ? 0 : 1;
  r.Support = Cut(line(14), L::kText60);
  r.SoftwareName = Cut(line(15), L::kText60);
  r.SoftwareVersion = Cut(line(16), L::kText60);
  r.SoftwareText = Cut(line(15) + " " + line(16), L::kText60);
  r.Networks = Cut(line(17), L::kText60);
  for (size_t i = 0; i < r.Comment.size(); ++i) r.Comment[i] = Cut(line(18 + i), L::kText60);
  r.InfoBy = Cut(line(23), L::kText60);
  r.Status = kStatusEntered;
  r.AdFile = UpperCase(line(24)) == "NONE" ? "" : Cut(line(24), L::kAdFileCap);
  return r;
}

void ImportListing() {
  if (!DataFilePresent(kListingFileName)) {
    ConsoleLine(std::string(kBells) + "Brdkeep.Dat NOT found!!");
    return;
  }
  // Held until the record is written, so that an add in the door cannot take the same record.
  ListingFileLock lock;
  const int16_t count = CountRecords(kListingFileName, L::kRecordSize);
  // Record numbers are signed 16-bit: a list of 32767 records takes no more.
  if (count >= kMostListings) {
    ConsoleLine(std::string(kBells) + kMark + " The BBS list is full: nothing was added!");
    EndProgram(1);
  }

  const std::string import_path = DataFilePath(Env.working_folder, kImportFileName);
  if (!ProbeFile(import_path).ok()) {
    ConsoleLine(std::string(kBells) + kMark + " Listtext.Txt not found!");
    return;
  }
  ConsoleLine(std::string(kMark) + " Reading Listtext.Txt");
  ImportLineReader reader;
  EndOnFileError(kImportFileName, ReadThrough(import_path, [&reader](std::string_view piece) {
                   return reader.Feed(piece);
                 }));

  ConsoleLine(std::string(kMark) + " Adding to BoardKeep DataBase");
  WriteListing(ImportedListing(reader.Lines(), static_cast<int16_t>(count + 1)));
  EraseDataFile(kImportFileName);
}

}  // namespace bk
