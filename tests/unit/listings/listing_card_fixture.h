// Shared by the card and search tests: a DoorTest with the scan state reset, real BrdKeep.Dat
// files, keys typed by the caller, and readers for what the caller was sent.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/listings/listing_card.h"
#include "door/runtime/call_state.h"
#include "tests/unit/door_test.h"
#include "tests/unit/listings/sample_listing.h"

namespace bk::card_test {

// The colour sequences of the default scheme, written out so the test does not lean on the
// output unit to build them.
inline const std::string kField = "\x1b[0;36;40m";        // description field, cyan
inline const std::string kWhite = "\x1b[0;1;37;40m";      // SetWhite
inline const std::string kValue = "\x1b[0;1;36;40m";      // description, light cyan
inline const std::string kInput = "\x1b[0;1;34;40m";      // user input, light blue
inline const std::string kLightCyan = "\x1b[0;1;36;40m";  // SetLightCyan
inline const std::string kCyan = "\x1b[0;36;40m";         // SetCyan
// A line end restores the colour that was current.
inline std::string Eol(const std::string& restore) { return "\x1b[0;37;40m\r\n" + restore; }

class CardTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Call.LogonTime = clock_.SecondsSinceMidnight();
    SetInternetRows(false);
    // The sample listings' ad, where the ad download looks for it.
    std::filesystem::create_directory(dir_ / "ADS");
    WriteFileBytes(dir_ / "ADS" / "NEWS.ZIP", "PK");
  }

  // Writes the records as BrdKeep.Dat, numbering them 1.., plus `tail` extra bytes.
  void WriteDatabase(std::vector<ListingRecord> records, size_t tail = 0) {
    std::string bytes;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].RecordNumber = static_cast<int16_t>(i + 1);
      ListingBytes b = EncodeListing(records[i]);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    bytes.append(tail, 'x');
    WriteFileBytes(dir_ / kListingFileName, bytes);
  }

  // Runs body with the keys the caller types; fails when the door ended instead of returning.
  void RunWithKeys(const std::string& keys, const std::function<void()>& body) {
    line_->Feed(keys);
    EXPECT_EQ(-1, RunUntilEnd(body)) << "the door ended: it waited for more keys than typed";
  }

  static ListingRecord Named(const std::string& name, int16_t status = kStatusEntered) {
    ListingRecord l = SampleListing();
    l.BoardName = name;
    l.Status = status;
    l.AdFile = "";  // D then only says there is no ad
    return l;
  }

  // The board names of the cards the caller was sent, in order (ANSI off).
  static std::vector<std::string> CardNames(const std::string& sent) {
    std::vector<std::string> names;
    const std::string label = "BBS Name       : ";
    for (size_t at = sent.find(label); at != std::string::npos; at = sent.find(label, at + 1)) {
      size_t start = at + label.size();
      names.push_back(sent.substr(start, sent.find("\r\n", start) - start));
    }
    return names;
  }

  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

}  // namespace bk::card_test
