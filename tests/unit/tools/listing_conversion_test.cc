// The conversion of one old listing, and the recognition of databases already converted.
#include "tools/common/listing_conversion.h"

#include "door/data/listing_db.h"
#include "tests/unit/record_bytes.h"
#include "tests/unit/tools/tools_test_support.h"
#include "tools/common/layout_guard.h"

namespace bk {
namespace {

// Builds the bytes of an old record and decodes them, so the conversion gets its input the way it
// comes from a file. The three numbers are the telephone parts; the other fields hold the fixed
// values of OldListing.
OldListingRecord DecodedOld(int16_t number, int16_t area, int16_t exchange, int16_t last_four) {
  return DecodeOldListing(RecordBytes<old_listing_layout::kRecordSize>(
      OldListing(number, area, exchange, last_four).bytes()));
}

TEST(ListingConversionTest, TelephonePartsBecomeDecimalTextCutToCapacity) {
  struct Case {
    int16_t area, exchange, last_four;
    const char *area_text, *exchange_text, *last_four_text;
  };
  // Each number is written in decimal and then cut from the right to 3, 3 and 4 characters. A
  // minus sign counts as one of them: -32768 becomes "-32768" and then "-32".
  const Case cases[] = {
      {305, 55, 827, "305", "55", "827"},  // leading zeros are not restored
      {-5, 0, -1, "-5", "0", "-1"},
      {12345, 12345, 12345, "123", "123", "1234"},  // the leftmost characters stay
      {-32768, 999, 32767, "-32", "999", "3276"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    ListingRecord r = ConvertListing(DecodedOld(5, c.area, c.exchange, c.last_four));
    EXPECT_EQ(c.area_text, r.AreaCode);
    EXPECT_EQ(c.exchange_text, r.Exchange);
    EXPECT_EQ(c.last_four_text, r.LastFour);
    // The old record carries this text as a field of its own. It stays the same in each case,
    // whatever the three numbers are.
    EXPECT_EQ("(305) 055-0827", r.PhoneText) << "copied, never recomposed";
  }
}

TEST(ListingConversionTest, EveryOtherFieldIsCopied) {
  // Number 5 lies outside 1 to 3, the numbers whose listings are changed beyond the plain copy.
  ListingRecord r = ConvertListing(DecodedOld(5, 813, 555, 1234));
  EXPECT_EQ(5, r.RecordNumber);
  EXPECT_EQ("Board 5", r.BoardName);
  EXPECT_EQ("Sysop", r.SysopName);
  EXPECT_EQ("Town", r.City);
  EXPECT_EQ("Region", r.State);
  EXPECT_EQ(4, r.Nodes);
  EXPECT_EQ("Spare", r.SpareText);
  EXPECT_EQ(-9, r.SpareNumber);
  EXPECT_EQ("300 MB", r.OnlineStorage);
  EXPECT_EQ(2400, r.MinBaud);
  EXPECT_EQ(28800, r.MaxBaud);
  EXPECT_EQ("2400 - 28800", r.BaudText);
  EXPECT_EQ("Evenings", r.Hours);
  EXPECT_EQ("$20 a year", r.PayRate);
  EXPECT_EQ(1, r.PayRequired);
  EXPECT_EQ("IBM, Amiga", r.Support);
  EXPECT_EQ("Soft", r.SoftwareName);
  EXPECT_EQ("2.5", r.SoftwareVersion);
  EXPECT_EQ("Soft 2.5", r.SoftwareText);
  EXPECT_EQ("SomeNet", r.Networks);
  const std::array<std::string, 5> comments = {"First comment", "Second comment", "Third comment",
                                               "Fourth comment", "Fifth comment"};
  EXPECT_EQ(comments, r.Comment);
  EXPECT_EQ("Entered By", r.InfoBy);
  EXPECT_EQ(1, r.Status);
  // The expected ad file is empty for this record; listings 1 to 3 get a name instead.
  EXPECT_EQ("", r.AdFile);
}

// The record number alone selects the changes. Listing 1 takes telephone, highest speed, speed
// text, last comment, city, state and ad file from the built-in listing, while the board name and
// the other comments stay as they were in the old record.
TEST(ListingConversionTest, BuiltInListingsAreTouchedUp) {
  const ListingRecord one = BuiltInListing(1);
  ListingRecord r = ConvertListing(DecodedOld(1, 305, 55, 827));
  EXPECT_EQ(one.AreaCode, r.AreaCode);
  EXPECT_EQ(one.Exchange, r.Exchange);
  EXPECT_EQ(one.LastFour, r.LastFour);
  EXPECT_EQ(one.PhoneText, r.PhoneText);
  EXPECT_EQ(14400, r.MaxBaud);
  EXPECT_EQ(2400, r.MinBaud) << "stays as copied";
  EXPECT_EQ(one.BaudText, r.BaudText);
  EXPECT_EQ(one.Comment[4], r.Comment[4]);
  EXPECT_EQ("Fourth comment", r.Comment[3]);
  EXPECT_EQ(one.City, r.City);
  EXPECT_EQ(one.State, r.State);
  EXPECT_EQ(one.AdFile, r.AdFile);
  EXPECT_EQ("Board 1", r.BoardName);

  // Listings 2 and 3 receive just their ad file; telephone and city remain those of the old
  // record.
  for (int16_t n : {2, 3}) {
    ListingRecord touched = ConvertListing(DecodedOld(n, 305, 55, 827));
    EXPECT_EQ(BuiltInListing(n).AdFile, touched.AdFile) << n;
    EXPECT_EQ("305", touched.AreaCode) << n;
    EXPECT_EQ("Town", touched.City) << n;
  }
  // The numbers on both sides of the range, with zero and a negative one, must not be taken for
  // built-in listings.
  for (int16_t n : {4, 9, 0, -1}) EXPECT_EQ("", ConvertListing(DecodedOld(n, 1, 2, 3)).AdFile) << n;
}

// Adds nothing to DoorTest; it gives these tests a name of their own and the folder `dir_`.
class LayoutGuardTest : public DoorTest {};

TEST_F(LayoutGuardTest, RecognisesDatabasesAlreadyConverted) {
  auto old_file = [](int records, size_t extra) {
    std::string bytes;
    for (int k = 1; k <= records; ++k)
      bytes += OldListing(static_cast<int16_t>(k), 1, 2, 3).bytes();
    return bytes + std::string(extra, 'x');
  };
  auto new_file = [](int records) {
    std::string bytes;
    for (int k = 1; k <= records; ++k) {
      // The built-in listings are used in turn, starting with the second, and renumbered so that
      // record k carries the number k as in a real database.
      ListingRecord r = BuiltInListing(k % 4 + 1);
      r.RecordNumber = static_cast<int16_t>(k);
      ListingBytes b = EncodeListing(r);
      bytes.append(b.begin(), b.end());
    }
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool converted;
  };
  // A trailing fragment must not make an old file look converted, and an empty file counts as not
  // converted. Both layouts are tried with one record and with forty, so neither a short nor a
  // long file may mislead the check.
  const Case cases[] = {
      {"empty", "", false},
      {"one old record", old_file(1, 0), false},
      {"three old records and a fragment", old_file(3, 100), false},
      {"forty old records", old_file(40, 0), false},
      {"one new record", new_file(1), true},
      {"two new records", new_file(2), true},
      {"forty new records", new_file(40), true},
  };
  // Must run before the loop, which creates the file in its first round.
  EXPECT_FALSE(ListingFileConverted()) << "missing";
  for (const Case& c : cases) {
    WriteFileBytes(dir_ / "BrdKeep.Dat", c.bytes);
    EXPECT_EQ(c.converted, ListingFileConverted()) << c.name;
  }
}

TEST_F(LayoutGuardTest, RecognisesTablesBySize) {
  EXPECT_FALSE(ProtocolFileConverted());
  EXPECT_FALSE(ColorFileConverted());
  // The contents are all zero bytes, so size is the one thing that can tell the layouts apart:
  // 2562 against 4868 bytes for the protocols, 14 against 17 for the colors.
  WriteFileBytes(dir_ / "Protos.Dat", std::string(2562, '\0'));
  WriteFileBytes(dir_ / "Color.Dat", std::string(14, '\0'));
  EXPECT_FALSE(ProtocolFileConverted());
  EXPECT_FALSE(ColorFileConverted());
  WriteFileBytes(dir_ / "PROTOS.DAT", std::string(4868, '\0'));
  WriteFileBytes(dir_ / "Color.Dat", std::string(17, '\0'));
  // Until this line the old Protos.Dat and the new PROTOS.DAT lie side by side. The old one has to
  // go before the check, which could otherwise find it first and see 2562 bytes.
  std::filesystem::remove(dir_ / "Protos.Dat");
  EXPECT_TRUE(ProtocolFileConverted()) << "found in another letter case";
  EXPECT_TRUE(ColorFileConverted());
}

}  // namespace
}  // namespace bk
