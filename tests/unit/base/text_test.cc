// Number and text conversions: TextToInt's lenient rule, ParseWholeNumber's strict one, and the
// case and centring helpers.
#include "door/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace bk {
namespace {

struct IntCase {
  const char* text;
  int16_t value;
};

// Leading blanks, a sign and then a "$" for hexadecimal are accepted, and reading stops at the
// first character that is no digit; with no digits the result is 0. The value is gathered in 32
// bits and its low 16 bits are kept as a signed number: 70000 - 65536 = 4464, and 32768 becomes
// -32768.
TEST(TextTest, TextToIntTakesTheLeadingNumber) {
  const IntCase cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"  7", 7},
      {"70000", 4464},
      {"-5", -5},
      {"+42", 42},
      {"32767", 32767},
      {"32768", -32768},
      {"65535", -1},
      {"-32769", 32767},
      {"$1F", 31},
      {"$ff", 255},
      {"$FFFF", -1},
      {"$1G", 1},
      {"-$10", -16},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"   ", 0},
      {"-x", 0},
      {"12 ", 12},
      {"1 2", 1},
      {"0012", 12},
      // Past the 32-bit range the digit that overflows stops the reading: the digits before it
      // count. 999999999 is 0x3B9AC9FF; its low 16 bits are 0xC9FF.
      {"99999999999999999999999", static_cast<int16_t>(0xC9FF)},
      {"2147483647", -1},
      {"2147483648", static_cast<int16_t>(214748364 & 0xFFFF)},
      {"-2147483648", 0},
      {"$FFFFFFFF", -1},
      {"$123456789", static_cast<int16_t>(0x5678)},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, TextToInt(c.text));
  }
}

TEST(TextTest, TextToIntSurvivesOverlongDigitRuns) {
  std::string digits(100000, '9');
  // Nine nines fit in 32 bits and the tenth does not, so the result is that of 999999999 however
  // long the run is.
  EXPECT_EQ(static_cast<int16_t>(0xC9FF), TextToInt(digits));
  EXPECT_EQ(0, TextToInt(std::string(100000, '0')));
  // Leading zeros never bring the value nearer to overflow, so the final 5 still counts.
  EXPECT_EQ(5, TextToInt(std::string(5000, '0') + "5"));
}

// Leading blanks, signs and "$" work as in TextToInt, but trailing characters, missing digits and
// overflow give nullopt instead of a partial number. This keeps a real 0 distinct from a failure.
// The decimal range is lopsided: -2147483648 is accepted and 2147483648 is not. Hexadecimal may
// use all 32 bits, so $FFFFFFFF is -1, while $100000000 is refused.
TEST(TextTest, ParseWholeNumberIsStrict) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"  123", 123},
      {"-5", -5},
      {"+5", 5},
      {"$10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"70000", 70000},
      {"12x", std::nullopt},
      {"12 ", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"-$", std::nullopt},
      {"$-5", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, ParseWholeNumber(c.text));
  }
  EXPECT_EQ(std::nullopt, ParseWholeNumber(std::string(1000, '7')));
  EXPECT_EQ(std::optional<int32_t>(7), ParseWholeNumber(std::string(1000, '0') + "7"));
}

TEST(TextTest, IntToText) {
  EXPECT_EQ("0", IntToText(0));
  EXPECT_EQ("-17", IntToText(-17));
  EXPECT_EQ("2400", IntToText(2400));
  EXPECT_EQ("-2147483648", IntToText(INT32_MIN));
}

// Only a space starts a new word, so the R in X-RAY is lowered, and so is the A behind the opening
// parenthesis. A word's first letter is kept as it is, never raised: "big CITY" stays "big" in
// front.
TEST(TextTest, ProperCaseLowersAllButWordStarts) {
  EXPECT_EQ("Big City Bbs", ProperCase("BIG CITY BBS"));
  EXPECT_EQ("big City", ProperCase("big CITY"));
  EXPECT_EQ("A  Bc", ProperCase("A  BC"));
  EXPECT_EQ("(abc) X-ray", ProperCase("(ABC) X-RAY"));
  // The literals are split because B and C are hexadecimal digits, which the \x8E escape would
  // otherwise swallow.
  EXPECT_EQ(
      "\x8E"
      "bc",
      ProperCase("\x8E"
                 "BC"));  // CP437 letters are left alone
  EXPECT_EQ("", ProperCase(""));
}

TEST(TextTest, UpperCaseChangesOnlyAtoZ) {
  EXPECT_EQ("ABC 123 {}", UpperCase("aBc 123 {}"));
  EXPECT_EQ("\x84\x81", UpperCase("\x84\x81"));
}

// The padding is half of the space left in 80 columns, rounded down: (80 - 3) / 2 = 38 for "abc",
// the same as for "abcd". At 79 characters it is already zero. No blanks are added on the right.
TEST(TextTest, CenterText) {
  EXPECT_EQ(std::string(40, ' '), CenterText(""));
  EXPECT_EQ(std::string(79, 'x'), CenterText(std::string(79, 'x')));
  EXPECT_EQ(std::string(80, 'x'), CenterText(std::string(80, 'x')));
  EXPECT_EQ(std::string(38, ' ') + "abcd", CenterText("abcd"));
  EXPECT_EQ(std::string(38, ' ') + "abc", CenterText("abc"));
}

TEST(TextTest, TrimAndClip) {
  EXPECT_EQ("a b", TrimSpaces("  a b   "));
  EXPECT_EQ("", TrimSpaces("    "));
  // Only blanks are trimmed; a leading tab stays.
  EXPECT_EQ("\ta", TrimSpaces("\ta "));
  EXPECT_EQ(255u, Clip255(std::string(300, 'q')).size());
  EXPECT_EQ("short", Clip255("short"));
}

}  // namespace
}  // namespace bk
