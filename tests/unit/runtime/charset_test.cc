// The caller's character set: the UTF-8 forms of code page 437, the output hook, the terminal
// probe and the cleaning of names from drop files.
#include "door/runtime/charset.h"

#include <cstdlib>
#include <string>

#include "door/runtime/call_state.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "platform/cp437.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Sets the caller's character set for one test and puts cp437 back after it.
class CharsetTest : public DoorTest {
 protected:
  void TearDown() override {
    CallerCharset = Charset::kCp437;
    unsetenv("BOARDKEEP_CHARSET");
    DoorTest::TearDown();
  }
  // Answers the door's cursor-position request with `answer` at the first wait after it.
  void AnswerProbeWith(const std::string& answer) {
    clock_.on_wait = [this, answer, done = false]() mutable {
      if (!done && line_->sent.find("\x1b[6n") != std::string::npos) {
        done = true;
        line_->Feed(answer);
      }
    };
  }
};

TEST(Cp437Utf8Test, EveryByteHasTheFormOfItsGlyph) {
  struct Form {
    uint8_t byte;
    const char* utf8;
  };
  const Form forms[] = {
      {'A', "A"},
      {27, "\x1b"},
      {13, "\r"},
      {127, "\x7f"},
      {0x82, "\xc3\xa9"},
      {0x81, "\xc3\xbc"},
      {0xc4, "\xe2\x94\x80"},
      {0xdb, "\xe2\x96\x88"},
      {0xfe, "\xe2\x96\xa0"},
      {0xaf, "\xc2\xbb"},
      {0xff, "\xc2\xa0"},
      {0xe1, "\xc3\x9f"},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(static_cast<int>(f.byte));
    EXPECT_EQ(f.utf8, Cp437ByteAsUtf8(f.byte));
  }
  // Every upper byte decodes back to its glyph and that glyph to the byte.
  for (int b = 128; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::u32string wide;
    ASSERT_TRUE(DecodeUtf8(Cp437ByteAsUtf8(static_cast<uint8_t>(b)), wide));
    ASSERT_EQ(1u, wide.size());
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), wide[0]);
    EXPECT_EQ(b, UnicodeToCp437(wide[0]));
  }
}

TEST(Cp437Utf8Test, DecodingRefusesWhatIsNoCharacter) {
  for (const char* bad : {"\xc0\x80", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3",
                          "\xa9", "\xff", "a\xc3(", "\xe2\x94"}) {
    std::u32string wide;
    EXPECT_FALSE(DecodeUtf8(bad, wide)) << bad;
  }
  std::u32string wide;
  ASSERT_TRUE(DecodeUtf8("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", wide));
  EXPECT_EQ((std::u32string{U'a', 0xe9, 0x20ac, 0x1f600}), wide);
}

TEST(CharsetSettingTest, NamesInAnyCase) {
  EXPECT_EQ(CharsetSetting::kUtf8, ParseCharsetSetting("utf8"));
  EXPECT_EQ(CharsetSetting::kUtf8, ParseCharsetSetting("UTF-8"));
  EXPECT_EQ(CharsetSetting::kAuto, ParseCharsetSetting("Auto"));
  EXPECT_EQ(CharsetSetting::kCp437, ParseCharsetSetting("cp437"));
  EXPECT_EQ(CharsetSetting::kCp437, ParseCharsetSetting("CP437"));
  // Unset, empty or a name the door does not know: the default, auto.
  EXPECT_EQ(CharsetSetting::kAuto, ParseCharsetSetting(""));
  EXPECT_EQ(CharsetSetting::kAuto, ParseCharsetSetting("latin1"));
}

TEST_F(CharsetTest, Utf8CallerGetsTranslatedBytesWhileTheLocalScreenKeepsCp437) {
  GoRemote();
  Call.AnsiEnabled = true;
  CallerCharset = Charset::kUtf8;
  DoorWrite("\x1b[1;1H\xc9\xcd\xbb Jos\x82\r\n");
  EXPECT_EQ("\x1b[1;1H\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 Jos\xc3\xa9\r\n", TakeSent());
  EXPECT_EQ("\xc9\xcd\xbb Jos\x82", Row(1));
  CallerCharset = Charset::kCp437;
  DoorWrite("\xc9\x82");
  EXPECT_EQ("\xc9\x82", TakeSent());
}

TEST_F(CharsetTest, ProbeReadsTheColumnTheCursorMovedTo) {
  struct Case {
    const char* name;
    std::string answer;  // "" for a terminal that never answers
    bool utf8;
  };
  const Case cases[] = {
      {"one column: UTF-8", "\x1b[7;2R", true},
      {"two glyphs: code page 437", "\x1b[7;3R", false},
      {"noise before the answer", "xy\x1b[12;2R", true},
      {"no answer", "", false},
      {"a broken answer", "\x1b[7;2x", false},
  };
  GoRemote();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TakeSent();
    const int64_t before = clock_.NowMs();
    AnswerProbeWith(c.answer);
    EXPECT_EQ(c.utf8, ProbeUtf8Terminal());
    clock_.on_wait = nullptr;
    // The probe starts a line, writes the character, asks, and erases the line again; none of it
    // reaches the sysop's screen.
    EXPECT_EQ("\r\xc3\xa9\x1b[6n\r\x1b[K", TakeSent());
    EXPECT_EQ("", Row(1));
    if (c.answer.empty()) {
      const double waited = (clock_.NowMs() - before) / 1000.0;
      EXPECT_GE(waited, 1.5);
      EXPECT_LE(waited, 2.5);
    }
  }
}

TEST_F(CharsetTest, ChooseFollowsTheSettingAndProbesOnlyAnAnsiCaller) {
  GoRemote();
  setenv("BOARDKEEP_CHARSET", "utf8", 1);
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kUtf8, CallerCharset);
  EXPECT_EQ("", TakeSent());

  setenv("BOARDKEEP_CHARSET", "auto", 1);
  Call.AnsiEnabled = false;
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kCp437, CallerCharset);
  EXPECT_EQ("", TakeSent()) << "no probe without ANSI";

  Call.AnsiEnabled = true;
  AnswerProbeWith("\x1b[1;2R");
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kUtf8, CallerCharset);

  setenv("BOARDKEEP_CHARSET", "cp437", 1);
  TakeSent();
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kCp437, CallerCharset);
  EXPECT_EQ("", TakeSent()) << "cp437 asks nothing";

  // Unset is auto: an ANSI caller is asked, one without ANSI is not.
  unsetenv("BOARDKEEP_CHARSET");
  AnswerProbeWith("\x1b[1;2R");
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kUtf8, CallerCharset);
  EXPECT_NE(std::string::npos, TakeSent().find("\x1b[6n"));
  AnswerProbeWith("\x1b[1;3R");
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kCp437, CallerCharset);
  Call.AnsiEnabled = false;
  TakeSent();
  ChooseCallerCharset();
  EXPECT_EQ(Charset::kCp437, CallerCharset);
  EXPECT_EQ("", TakeSent());
}

TEST(CleanCallerNameTest, ConvertsUtf8AndRemovesControls) {
  struct Case {
    const char* name;
    std::string raw;
    std::string clean;
  };
  const Case cases[] = {
      {"UTF-8 accents", "Jos\xc3\xa9 M\xc3\xbcller", "Jos\x82 M\x81ller"},
      {"code page 437 stays", "Jos\x82 M\x81ller", "Jos\x82 M\x81ller"},
      {"plain ASCII", "JOHN CALLER", "JOHN CALLER"},
      {"terminal commands lose their controls", "Evil\x1b[2J\x07\x1b[5m Name", "Evil[2J[5m Name"},
      {"DEL and CR", "A\x7f\rB", "AB"},
      {"no code page 437 form", "\xe6\x97\xa5\xe6\x9c\xac Bob", "?? Bob"},
      {"a picture glyph is no letter", "\xe2\x98\xba Smile", "? Smile"},
      {"C1 controls",
       "A\xc2\x85\xc2\x9b"
       "B",
       "AB"},
      {"not UTF-8 as a whole: taken as code page 437", "M\x81ller \xc3\xa9\x1b",
       "M\x81ller \xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.clean, CleanCallerName(c.raw));
  }
}

}  // namespace
}  // namespace bk
