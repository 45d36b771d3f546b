// listimport: one listing read from the 24 lines of Listtext.Txt, appended to BrdKeep.Dat.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/data/listing_record.h"

namespace bk {

constexpr const char* kImportFileName = "Listtext.Txt";
constexpr size_t kImportLineCount = 24;
// The most of Listtext.Txt read to find its 24 lines: a file that has not given them by then is
// refused (it is no listing, and the read must end).
constexpr size_t kMostImportBytes = 64 * 1024;
using ImportLines = std::array<std::string, kImportLineCount>;

// Splits a DOS text file into its first 24 lines. CR LF, a lone LF or a lone CR ends a line and
// Ctrl-Z ends the text; a line is cut at 255 characters; missing lines are empty. Fed in pieces
// so that a large file never has to be held whole.
class ImportLineReader {
 public:
  // False once all 24 lines are complete (the rest of the file is not needed).
  bool Feed(std::string_view piece);
  const ImportLines& Lines() const { return lines_; }

 private:
  ImportLines lines_;
  size_t line_ = 0;
  bool after_cr_ = false;
  bool ended_ = false;
};

ImportLines SplitImportLines(std::string_view text);

// The lenient number of a line at 32-bit width: the longest leading part that is a number
// ("38400 bps" -> 38400), 0 when there is none.
int32_t TextToLong(std::string_view text);

// A line as it is stored: control bytes (0-31, 127) removed, a tab turned into a blank, so that
// no stored text can carry a terminal command to the callers who are shown it.
std::string CleanImportLine(std::string_view line);

// The record the lines describe (each cleaned first), numbered record_number.
ListingRecord ImportedListing(const ImportLines& lines, int16_t record_number);

// The first record of BrdKeep.Dat whose PhoneText equals `phone` byte for byte (the add's
// duplicate test), or 0.
int16_t FindListedNumber(const std::string& phone);

// The whole run: Listtext.Txt read whole (bounded) before anything is locked, a listing without a
// board name refused, then under the listing file lock the full-list and duplicate tests and the
// append, and last the erase of Listtext.Txt. A refusal writes nothing and ends with exit code 1.
void ImportListing();

}  // namespace bk
