// The record codecs against the file formats: every field at its byte offset, little-endian,
// texts as a length byte followed by their capacity.
#include "door/base/record_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "door/data/color_scheme.h"
#include "door/data/listing_record.h"
#include "door/data/protocol_table.h"

namespace bk {
namespace {

// The text of a string[capacity] field as its length byte gives it.
std::string TextAt(const uint8_t* bytes, size_t offset, size_t capacity) {
  // EXPECT_LE rather than ASSERT_LE, which cannot be used in a function that returns a value. An
  // oversized length is reported, but the text is still read at that length.
  EXPECT_LE(bytes[offset], capacity) << "length byte at " << offset;
  return std::string(reinterpret_cast<const char*>(bytes + offset + 1), bytes[offset]);
}

// Builds the number byte by byte without the codec's own getters, so an error shared by Put and
// Get still shows. Width is 2 or 4. The int16_t cast restores the sign of a two-byte field: FC FF
// gives 0xFFFC, which is -4 and not 65532.
int32_t LittleEndianAt(const uint8_t* bytes, size_t offset, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return width == 2 ? static_cast<int16_t>(v) : static_cast<int32_t>(v);
}

TEST(RecordCodecTest, NumbersAreLittleEndianAndSigned) {
  uint8_t b[4];
  PutInt16(b, 0, -2);
  EXPECT_EQ(0xFE, b[0]);
  EXPECT_EQ(0xFF, b[1]);
  EXPECT_EQ(-2, GetInt16(b, 0));
  PutInt32(b, 0, 115999);  // 0x0001C51F
  EXPECT_EQ(0x1F, b[0]);
  EXPECT_EQ(0xC5, b[1]);
  EXPECT_EQ(0x01, b[2]);
  EXPECT_EQ(0x00, b[3]);
  EXPECT_EQ(115999, GetInt32(b, 0));
  PutInt32(b, 0, INT32_MIN);
  EXPECT_EQ(INT32_MIN, GetInt32(b, 0));
}

TEST(RecordCodecTest, TextsAreCutAndZeroFilled) {
  uint8_t b[6];
  // A text of capacity 4 fills five bytes, b[0] to b[4]. The 0xAA pattern makes unwritten bytes
  // visible, and b[5] is the guard behind the field.
  std::fill(std::begin(b), std::end(b), 0xAA);
  PutText(b, 0, 4, "ABCDEFG");
  EXPECT_EQ(4, b[0]);
  EXPECT_EQ("ABCD", GetText(b, 0, 4));
  // Writing a shorter text over "ABCD" shows that the rest of the field is cleared, not left with
  // old letters.
  PutText(b, 0, 4, "X");
  EXPECT_EQ(1, b[0]);
  EXPECT_EQ('X', b[1]);
  EXPECT_EQ(0, b[2]);
  EXPECT_EQ(0, b[4]);
  EXPECT_EQ(0xAA, b[5]) << "wrote past the field";
  // A length byte above the capacity reads as the capacity.
  b[0] = 200;
  // The explicit count of 4 is needed because a std::string built from the bare literal would stop
  // at the first zero.
  EXPECT_EQ(std::string("X\0\0\0", 4), GetText(b, 0, 4));
}

// The texts all differ, so a text written to another's place is noticed. SpareNumber is negative
// to test the sign, and MaxBaud is too large for 16 bits, so it needs its four-byte field.
ListingRecord DistinctListing() {
  ListingRecord r;
  r.RecordNumber = 7;
  r.BoardName = "Board";
  r.SysopName = "Sysop";
  r.AreaCode = "305";
  r.Exchange = "555";
  r.LastFour = "1234";
  r.City = "City";
  r.State = "State";
  r.PhoneText = "(305) 555-1234";
  r.Nodes = 3;
  r.SpareText = "Spare";
  r.SpareNumber = -4;
  r.OnlineStorage = "90 MB";
  r.MinBaud = 2400;
  r.MaxBaud = 115200;
  r.BaudText = "2400 - 115200";
  r.Hours = "24h";
  r.PayRate = "$5";
  r.PayRequired = 1;
  r.Support = "IBM";
  r.SoftwareName = "Soft";
  r.SoftwareVersion = "1.0";
  r.SoftwareText = "Soft 1.0";
  r.Networks = "Net";
  r.Comment = {"c1", "c2", "c3", "c4", "c5"};
  r.InfoBy = "Info";
  r.Status = 1;
  r.AdFile = "AD.ZIP";
  return r;
}

TEST(RecordCodecTest, ListingFieldsSitAtTheirOffsets) {
  const ListingRecord r = DistinctListing();
  const ListingBytes bytes = EncodeListing(r);
  const uint8_t* b = bytes.data();
  ASSERT_EQ(1325u, bytes.size());
  struct TextAtOffset {
    size_t offset, capacity;
    std::string expected;
  };
  // Each text takes its capacity plus one length byte: BoardName at 2 with capacity 60 ends at 62,
  // and SysopName starts at 63. Gaps in the table are the numeric fields checked below, such as
  // the two bytes at 320 between 259 + 61 and 322. The last text ends at 1312 + 13 = 1325, the
  // record size.
  const TextAtOffset texts[] = {
      {2, 60, "Board"},      {63, 60, "Sysop"},  {124, 3, "305"},       {128, 3, "555"},
      {132, 4, "1234"},      {137, 60, "City"},  {198, 60, "State"},    {259, 60, r.PhoneText},
      {322, 60, "Spare"},    {385, 60, "90 MB"}, {454, 60, r.BaudText}, {515, 60, "24h"},
      {576, 60, "$5"},       {639, 60, "IBM"},   {700, 60, "Soft"},     {761, 60, "1.0"},
      {822, 60, "Soft 1.0"}, {883, 60, "Net"},   {944, 60, "c1"},       {1005, 60, "c2"},
      {1066, 60, "c3"},      {1127, 60, "c4"},   {1188, 60, "c5"},      {1249, 60, "Info"},
      {1312, 12, "AD.ZIP"},
  };
  for (const TextAtOffset& t : texts) {
    SCOPED_TRACE(t.offset);
    EXPECT_EQ(t.expected, TextAt(b, t.offset, t.capacity));
  }
  EXPECT_EQ(7, LittleEndianAt(b, 0, 2));
  EXPECT_EQ(3, LittleEndianAt(b, 320, 2));
  EXPECT_EQ(-4, LittleEndianAt(b, 383, 2));
  EXPECT_EQ(2400, LittleEndianAt(b, 446, 4));
  EXPECT_EQ(115200, LittleEndianAt(b, 450, 4));
  EXPECT_EQ(1, LittleEndianAt(b, 637, 2));
  EXPECT_EQ(1, LittleEndianAt(b, 1310, 2));
  EXPECT_EQ(r, DecodeListing(bytes));
}

// Overlong texts lose their tail without an error. The 14 characters of "MYBOARD_AD.ZIP" keep the
// first 12, which cuts into the extension.
TEST(RecordCodecTest, ListingTextsAreCutToTheirCapacity) {
  ListingRecord r;
  r.AreaCode = "8135";
  r.LastFour = "12345";
  r.AdFile = "MYBOARD_AD.ZIP";
  r.BoardName = std::string(70, 'B');
  ListingRecord back = DecodeListing(EncodeListing(r));
  EXPECT_EQ("813", back.AreaCode);
  EXPECT_EQ("1234", back.LastFour);
  EXPECT_EQ("MYBOARD_AD.Z", back.AdFile);
  EXPECT_EQ(std::string(60, 'B'), back.BoardName);
}

TEST(RecordCodecTest, ListingReadIgnoresBytesAfterATextsLength) {
  ListingBytes bytes = EncodeListing(DistinctListing());
  bytes[2 + 1 + 5] = 'Z';  // after "Board"
  // Taken literally, a length of 9 would run on into Exchange, whose length byte is at 128.
  // Decoding limits it to 3 characters.
  bytes[124] = 9;          // AreaCode length beyond its capacity of 3
  ListingRecord back = DecodeListing(bytes);
  EXPECT_EQ("Board", back.BoardName);
  EXPECT_EQ("305", back.AreaCode);
}

// NONE counts as no ad in either letter case, but only as the whole text: NONE.ZIP is a real file
// name.
TEST(RecordCodecTest, HasAdUnlessEmptyOrNone) {
  ListingRecord r;
  EXPECT_FALSE(HasAd(r));
  for (const char* none : {"NONE", "none", "NoNe"}) {
    r.AdFile = none;
    EXPECT_FALSE(HasAd(r)) << none;
  }
  r.AdFile = "NONE.ZIP";
  EXPECT_TRUE(HasAd(r));
}

TEST(RecordCodecTest, ProtocolFieldsSitAtTheirOffsets) {
  ProtocolTable t;
  t.RecordNumber = 1;
  t.ArchiverPath = "arc";
  t.ArchiverCommand = "-a";
  t.ScannerPath = "scan";
  t.ScannerCommand = "-s";
  t.ScannerFlag = 3;
  for (int i = 0; i < 4; ++i) {
    t.Protocol[i] = {"p" + std::to_string(i), "s" + std::to_string(i), "r" + std::to_string(i)};
  }
  t.HsLinkPath = "hs";
  t.HsLinkCommandA = "A";
  t.HsLinkCommandB = "B";
  t.HsLinkFlag = 9;
  const ProtocolBytes bytes = EncodeProtocolTable(t);
  const uint8_t* b = bytes.data();
  ASSERT_EQ(4868u, bytes.size());
  EXPECT_EQ(1, LittleEndianAt(b, 0, 2));
  EXPECT_EQ("arc", TextAt(b, 2, 255));
  EXPECT_EQ("-a", TextAt(b, 258, 255));
  EXPECT_EQ("scan", TextAt(b, 514, 255));
  EXPECT_EQ("-s", TextAt(b, 770, 255));
  EXPECT_EQ(3, b[1026]);
  // An entry is three texts of 256 bytes each, so entries are 768 bytes apart: 1027 + 768 = 1795.
  // The fourth ends at 3331 + 768 = 4099, where HsLinkPath begins.
  const size_t entries[] = {1027, 1795, 2563, 3331};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ("p" + std::to_string(i), TextAt(b, entries[i], 255));
    EXPECT_EQ("s" + std::to_string(i), TextAt(b, entries[i] + 256, 255));
    EXPECT_EQ("r" + std::to_string(i), TextAt(b, entries[i] + 512, 255));
  }
  EXPECT_EQ("hs", TextAt(b, 4099, 255));
  EXPECT_EQ("A", TextAt(b, 4355, 255));
  EXPECT_EQ("B", TextAt(b, 4611, 255));
  EXPECT_EQ(9, b[4867]);
  EXPECT_EQ(t, DecodeProtocolTable(bytes));
}

TEST(RecordCodecTest, ColorFieldsSitAtTheirOffsets) {
  // The values follow the member order of ColorScheme, so reordering its members breaks this line.
  // -300 is 0xFED4 and is stored as D4 FE. Eight two-byte numbers and one final byte make the 17
  // bytes.
  ColorScheme s{1, 2, 3, 4, 5, 6, 7, -300, 0};
  const ColorBytes bytes = EncodeColorScheme(s);
  const uint8_t expected[17] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0xD4, 0xFE, 0};
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), std::begin(expected)));
  EXPECT_EQ(s, DecodeColorScheme(bytes));
}

}  // namespace
}  // namespace bk
