// Shared by the form, add and edit/delete tests: a DoorTest with a real BrdKeep.Dat, the caller's
// keys, and readers of the record bytes at their offsets that do not lean on the record codec.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/app/main_menu.h"
#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/listings/listing_card.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/sample_listing.h"

namespace bk::form_test {

namespace L = listing_layout;

inline ListingRecord Listing(const std::string& board, const std::string& info_by,
                             int16_t status = kStatusEntered) {
  ListingRecord l = SampleListing();
  l.BoardName = board;
  l.LastFour = "0100";
  l.PhoneText = "(813) 555-0100";
  l.SpareText = "spare";
  l.SpareNumber = 77;
  l.InfoBy = info_by;
  l.Status = status;
  l.AdFile = "";
  return l;
}

// One record's bytes, read straight from the file.
struct RecordView {
  std::string bytes;

  bool present() const { return bytes.size() == L::kRecordSize; }
  std::string Text(size_t offset) const {
    const uint8_t length = static_cast<uint8_t>(bytes.at(offset));
    return bytes.substr(offset + 1, length);
  }
  int16_t Int16(size_t offset) const {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                                static_cast<uint8_t>(bytes.at(offset + 1)) << 8);
  }
  int32_t Int32(size_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes.at(offset + i));
    return static_cast<int32_t>(v);
  }
  std::string Comment(int n) const { return Text(L::kComment + (n - 1) * 61); }
};

class ListingFileTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Call.LogonTime = clock_.SecondsSinceMidnight();
    Call.UserName = "Joe Caller";
    SetInternetRows(false);
  }

  std::filesystem::path FilePath() const { return dir_ / kListingFileName; }

  // Writes the records as BrdKeep.Dat, numbering them 1...
  void WriteDatabase(std::vector<ListingRecord> records) {
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].RecordNumber = static_cast<int16_t>(i + 1);
      ListingBytes b = EncodeListing(records[i]);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    WriteFileBytes(FilePath(), bytes);
    CountListings(Env.working_folder);
  }

  std::string FileBytes() const { return ReadFileBytes(FilePath()); }

  RecordView Record(int n) const {
    std::string all = FileBytes();
    const size_t at = (n - 1) * L::kRecordSize;
    if (at + L::kRecordSize > all.size()) return {};
    return {all.substr(at, L::kRecordSize)};
  }

  // Types the keys (the caller's, once the line is up; the sysop's keyboard before) and runs
  // body; the exit code it ended with, -1 when it returned. A pause prompt drops the sysop's
  // typeahead, so tests that pass one go remote.
  int RunWithKeys(const std::string& keys, const std::function<void()>& body) {
    if (line_ != nullptr) {
      line_->Feed(keys);
    } else {
      console_.Type(keys);
    }
    return RunUntilEnd(body);
  }

  // The sysop's typed keys not read yet (the caller's are drained into the driver's buffer).
  size_t KeysLeft() const { return console_.keys.size(); }
  void DropKeys() { console_.keys.clear(); }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

// The keys of a whole add after the number, in the order the add asks: board name first, the
// ad question last; the form's keys follow separately.
struct AddAnswers {
  std::string board = "New Board";
  std::string sysop = "Sam Sysop";
  std::string nodes = "2";
  std::string city = "Salem";
  std::string state = "OR";
  std::string hours = "24 hours";
  std::string min_baud = "2400";
  std::string max_baud = "14400";
  std::string storage = "100 MB";
  std::string networks = "FidoNet";
  std::string software = "Maximus";
  std::string version = "3.0";
  std::string support = "IBM, Amiga";
  std::string pay = "N";  // or "Y" followed by the fee text and Enter
  std::vector<std::string> comments = {"Comment one", "", "Comment three", "", ""};
  std::string ad = "N";  // or "Y" followed by the upload's keys

  std::string Keys() const {
    std::string k;
    for (const std::string* s : {&board, &sysop, &nodes, &city, &state, &hours, &min_baud,
                                 &max_baud, &storage, &networks, &software, &version, &support}) {
      k += *s + "\r";
    }
    k += pay;
    for (const std::string& c : comments) k += c + "\r";
    k += ad;
    return k;
  }
};

inline std::string NumberKeys(const std::string& area, const std::string& exchange,
                              const std::string& last_four) {
  return area + "\r" + exchange + "\r" + last_four + "\r";
}

}  // namespace bk::form_test
