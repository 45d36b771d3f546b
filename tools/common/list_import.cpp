// Reading Listtext.Txt and appending the listing it describes.
#include "tools/common/list_import.h"

#include <chrono>
#include <string>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/record_file.h"
#include "door/runtime/environment.h"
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

// A wait as the sysop reads it: "15 seconds", or "250 ms" for one that is not whole seconds.
std::string WaitText(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 != 0) return std::to_string(wait.count()) + " ms";
  return std::to_string(wait.count() / 1000) + " seconds";
}

// A refusal: the bell line, and the run ends with nothing written.
[[noreturn]] void Refuse(std::string_view why) {
  ConsoleLine(std::string(kBells) + kMark + " " + std::string(why) + ": nothing was added!");
  EndProgram(1);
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

std::string CleanImportLine(std::string_view line) {
  std::string clean;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      clean += ' ';
    } else if (b >= 32 && b != 127) {
      clean += c;
    }
  }
  return clean;
}

ListingRecord ImportedListing(const ImportLines& raw_lines, int16_t record_number) {
  ImportLines lines;
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = CleanImportLine(raw_lines[i]);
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

int16_t FindListedNumber(const std::string& phone) {
  ListingScan scan(Env.working_folder,
                   CountRecords(Env.working_folder, kListingFileName, L::kRecordSize));
  return FindRecord(
      scan, 1, [&phone](ListingView r) { return RawText(r, L::kPhoneText, L::kText60) == phone; });
}

void ImportListing() {
  if (!DataFilePresent(Env.working_folder, kListingFileName)) {
    ConsoleLine(std::string(kBells) + "Brdkeep.Dat NOT found!!");
    return;
  }

  // The input is read whole before the lock is taken, so that a slow or endless Listtext.Txt
  // never keeps the other nodes from saving.
  const std::string import_path = DataFilePath(Env.working_folder, kImportFileName);
  ImportLineReader reader;
  ReadRefusal refusal = ReadRefusal::kNone;
  const FileStatus read = ReadRegularFile(
      import_path, kMostImportBytes,
      [&reader](std::string_view piece) { return reader.Feed(piece); }, &refusal);
  if (std::string_view(read.operation) == "open") {
    ConsoleLine(std::string(kBells) + kMark + " Listtext.Txt not found!");
    return;
  }
  ConsoleLine(std::string(kMark) + " Reading Listtext.Txt");
  if (!read.ok()) {
    if (refusal == ReadRefusal::kTooLong) {
      ConsoleLine(std::string(kBells) + kMark + " Listtext.Txt does not give its 24 lines in " +
                  std::to_string(kMostImportBytes) + " bytes: nothing was added!");
    } else if (refusal == ReadRefusal::kNotRegular) {
      ConsoleLine(std::string(kBells) + kMark +
                  " Listtext.Txt is not a plain file: nothing was added!");
    }
    EndOnFileError(kImportFileName, read);
  }
  ListingRecord listing = ImportedListing(reader.Lines(), 0);
  if (TrimSpaces(listing.BoardName).empty()) Refuse("Listtext.Txt gives no board name");

  {
    // Held until the record is written, so that an add in the door cannot take the same record
    // or the same number.
    ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
    if (!lock.Held()) {
      Refuse("BrdKeep.Dat stayed locked by another node for " + WaitText(ListingLockWait()));
    }
    const int16_t count = CountRecords(Env.working_folder, kListingFileName, L::kRecordSize);
    // Record numbers are signed 16-bit: a list of 32767 records takes no more.
    if (count >= kMostListings) {
      ConsoleLine(std::string(kBells) + kMark + " The BBS list is full: nothing was added!");
      EndProgram(1);
    }
    if (const int16_t duplicate = FindListedNumber(listing.PhoneText); duplicate != 0) {
      Refuse("Duplicate phone number found: listing " + std::to_string(duplicate) + " has " +
             listing.PhoneText);
    }
    ConsoleLine(std::string(kMark) + " Adding to BoardKeep DataBase");
    listing.RecordNumber = static_cast<int16_t>(count + 1);
    WriteListing(Env.working_folder, listing);
  }
  EraseDataFile(Env.working_folder, kImportFileName);
}

}  // namespace bk
