// Old listings to current ones, and the conversion of the whole listing database.
#include "tools/common/listing_conversion.h"

#include <string>
#include <vector>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/record_file.h"
#include "door/runtime/environment.h"
#include "tools/common/list_import.h"
#include "tools/common/tool_console.h"

namespace bk {
namespace {

namespace L = listing_layout;
namespace OL = old_listing_layout;

std::string PhonePart(int16_t value, size_t capacity) {
  return IntToText(value).substr(0, capacity);
}

// Built-in listing 1 gets its current number, speed and place texts and its ad, listings 2 and 3
// their ads; every other listing has none.
void TouchUpBuiltIn(ListingRecord& record) {
  if (record.RecordNumber == 1) {
    const ListingRecord first = BuiltInListing(1);
    record.AreaCode = first.AreaCode;
    record.Exchange = first.Exchange;
    record.LastFour = first.LastFour;
    record.PhoneText = "(" + first.AreaCode + ") " + first.Exchange + "-" + first.LastFour;
    record.MaxBaud = 14400;
    record.BaudText = first.BaudText;
    record.Comment[4] = first.Comment[4];
    record.City = first.City;
    record.State = first.State;
    record.AdFile = first.AdFile;
  } else if (record.RecordNumber == 2 || record.RecordNumber == 3) {
    record.AdFile = BuiltInListing(record.RecordNumber).AdFile;
  } else {
    record.AdFile.clear();
  }
}

}  // namespace

ListingRecord ConvertListing(const OldListingRecord& old) {
  ListingRecord r;
  r.RecordNumber = old.RecordNumber;
  r.BoardName = old.BoardName;
  r.SysopName = old.SysopName;
  r.AreaCode = PhonePart(old.AreaCode, L::kAreaCodeCap);
  r.Exchange = PhonePart(old.Exchange, L::kExchangeCap);
  r.LastFour = PhonePart(old.LastFour, L::kLastFourCap);
  r.City = old.City;
  r.State = old.State;
  r.PhoneText = old.PhoneText;
  r.Nodes = old.Nodes;
  r.SpareText = old.SpareText;
  r.SpareNumber = old.SpareNumber;
  r.OnlineStorage = old.OnlineStorage;
  r.MinBaud = old.MinBaud;
  r.MaxBaud = old.MaxBaud;
  r.BaudText = old.BaudText;
  r.Hours = old.Hours;
  r.PayRate = old.PayRate;
  r.PayRequired = old.PayRequired;
  r.Support = old.Support;
  r.SoftwareName = old.SoftwareName;
  r.SoftwareVersion = old.SoftwareVersion;
  r.SoftwareText = old.SoftwareText;
  r.Networks = old.Networks;
  r.Comment = old.Comment;
  r.InfoBy = old.InfoBy;
  r.Status = old.Status;
  TouchUpBuiltIn(r);
  return r;
}

std::vector<int16_t> PlaceListings(const std::vector<int16_t>& numbers) {
  const size_t count = numbers.size();
  std::vector<int16_t> place(count, 0);
  std::vector<bool> taken(count + 1, false);
  auto claim = [&](size_t i) {
    const int16_t n = numbers[i];
    if (place[i] != 0 || n < 1 || static_cast<size_t>(n) > count || taken[n]) return;
    place[i] = n;
    taken[n] = true;
  };
  for (size_t i = 0; i < count; ++i) {
    if (numbers[i] == static_cast<int64_t>(i) + 1) claim(i);
  }
  for (size_t i = 0; i < count; ++i) claim(i);
  int16_t free_number = 1;
  for (size_t i = 0; i < count; ++i) {
    if (place[i] != 0) continue;
    while (taken[free_number]) ++free_number;
    place[i] = free_number;
    taken[free_number] = true;
  }
  return place;
}

void ConvertListingDatabase() {
  ConsoleLine("Reading BrdKeep.Dat");
  ShortPause();
  if (!DataFilePresent(Env.working_folder, kListingFileName)) ConsoleLine("BrdKeep.Dat not Found!");
  // A BrdKeep2.Dat left from an earlier run keeps its records; converted ones land over them.
  if (!DataFilePresent(Env.working_folder, kNewListingFileName)) {
    CreateEmptyDataFile(Env.working_folder, kNewListingFileName);
  }
  const int16_t count = CountRecords(Env.working_folder, kListingFileName, OL::kRecordSize);
  // The numbers first, so that a damaged or repeated one can be given a free place: no listing
  // is written over another, and none is written past the old file's records.
  std::vector<int16_t> numbers;
  numbers.reserve(static_cast<size_t>(count));
  for (int i = 1; i <= count; ++i) {
    OldListingBytes old;
    ReadRecord(Env.working_folder, kListingFileName, i, old);
    numbers.push_back(DecodeOldListing(old).RecordNumber);
  }
  const std::vector<int16_t> place = PlaceListings(numbers);
  for (int i = 1; i <= count; ++i) {
    OldListingBytes old;
    ReadRecord(Env.working_folder, kListingFileName, i, old);
    OldListingRecord listing = DecodeOldListing(old);
    const int16_t at = place[static_cast<size_t>(i - 1)];
    const bool renumbered = listing.RecordNumber != at;
    if (renumbered) {
      ConsoleLine("Record " + std::to_string(i) + " (" + CleanImportLine(listing.BoardName) +
                  ") was numbered " + std::to_string(listing.RecordNumber) +
                  ": it is now listing " + std::to_string(at));
      // A listing that had to move is none of the built-in ones: it gets no touch-up.
      listing.RecordNumber = 0;
    }
    ListingRecord converted = ConvertListing(listing);
    converted.RecordNumber = at;
    ListingBytes bytes = EncodeListing(converted);
    WriteRecord(Env.working_folder, kNewListingFileName, at, bytes);
  }
  ConsoleLine("Writing BrdKeep.Dat");
  ShortPause();
  // The old file would be erased here; one that is missing stops the run as that erase would.
  if (!DataFilePresent(Env.working_folder, kListingFileName)) {
    EndOnFileError(kListingFileName, FileStatus{kDosFileNotFound, "erase"});
  }
  RenameDataFile(Env.working_folder, kNewListingFileName, kListingFileName);
}

}  // namespace bk
