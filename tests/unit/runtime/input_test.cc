// GetKey and the limits of the call, the sysop's keys, the status bar, ReadNumber and the
// terminal probe, driven through the fake console, clock and line.
#include "door/runtime/input.h"

#include <string>
#include <utility>

#include "door/base/ending.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

class InputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Call.LogonTime = TimeOfDay();
    start_ms_ = clock_.NowMs();
  }
  void TearDown() override {
    CallerCharset = Charset::kCp437;
    DoorTest::TearDown();
  }
  double SecondsWaited() const { return (clock_.NowMs() - start_ms_) / 1000.0; }
  // Runs fn after `seconds` of fake time have passed in the door's waits.
  void At(double seconds, std::function<void()> fn) {
    clock_.on_wait = [this, seconds, fn = std::move(fn), done = false]() mutable {
      if (!done && SecondsWaited() >= seconds) {
        done = true;
        fn();
      }
    };
  }
  // Where the text is on the local screen, as "row:column" (1-based), or "absent".
  std::string Find(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      size_t at = LocalScreen.RowText(row).find(text);
      if (at != std::string::npos) return std::to_string(row) + ":" + std::to_string(at + 1);
    }
    return "absent";
  }
  int64_t start_ms_ = 0;
};

// The bytes an ending with message m sends the caller (ANSI on, colour light grey before).
std::string EndingBytes(const std::string& m) {
  return "\x1b[23;1H\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40m" + m +
         "\x1b[0;37;40m\r\n\x1b[0;1;33;40m";
}

TEST_F(InputTest, ReturnsLocalKeysAndCallerBytes) {
  GoRemote();
  console_.Type("a");
  line_->Feed(std::string("\0z", 2));
  EXPECT_EQ('a', GetKey());
  EXPECT_EQ(0, GetKey());  // a byte 0 from the caller comes through unchanged
  EXPECT_EQ('z', GetKey());
  EXPECT_EQ("", TakeSent());
}

TEST_F(InputTest, ExtendedKeysNeverComeBack) {
  console_.PressExtended(99);  // not a sysop key: ignored
  console_.PressExtended(kScanF7);
  console_.Type("k");
  EXPECT_EQ('k', GetKey());
  EXPECT_EQ(65, Call.TimeLimit);
  EXPECT_TRUE(console_.keys.empty());
}

TEST_F(InputTest, IdleCallerIsDisconnectedAfterThreePeriods) {
  GoRemote();
  int code = RunUntilEnd([] { GetKey(); });
  EXPECT_EQ(0, code);
  // Three periods of 61 whole seconds, then the 1000 ms pause after the message.
  EXPECT_GE(SecondsWaited(), 183.0);
  EXPECT_LT(SecondsWaited(), 184.2);
  EXPECT_EQ(EndingBytes("Keyboard input time has expired!"), TakeSent());
  // The message's own line end scrolls it up to row 22.
  EXPECT_EQ("22:1", Find("Keyboard input time has expired!"));
  EXPECT_EQ(0x0E, LocalScreen.At(1, 22).attr);
  EXPECT_EQ("Time On  :   3", Row(24).substr(65));
}

TEST_F(InputTest, SysopKeyStartsTheWaitOver) {
  At(100, [this] { console_.PressExtended(kScanF7); });
  int code = RunUntilEnd([] { GetKey(); });
  EXPECT_EQ(0, code);
  EXPECT_GE(SecondsWaited(), 100.0 + 183.0);
  EXPECT_LT(SecondsWaited(), 100.0 + 184.2);
  EXPECT_EQ(65, Call.TimeLimit);
}

TEST_F(InputTest, TimeAllowanceIsCheckedWhileWaiting) {
  Call.TimeLimit = 30;
  Call.LogonTime = TimeOfDay() - 29 * 60;
  EXPECT_EQ(1, TimeLeft());
  console_.Type("x");
  EXPECT_EQ('x', GetKey());

  Call.LogonTime = TimeOfDay() - 30 * 60;
  console_.Type("y");  // a key already waiting does not save the call
  start_ms_ = clock_.NowMs();
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_EQ("22:1", Find("Sorry, your time has expired!"));
  EXPECT_NEAR(1.0, SecondsWaited(), 0.01);

  // The allowance runs out in the middle of a wait.
  ResetLocalScreen();
  Call.TimeLimit = 1;
  Call.LogonTime = TimeOfDay();
  console_.keys.clear();
  start_ms_ = clock_.NowMs();
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_EQ("22:1", Find("Sorry, your time has expired!"));
  EXPECT_NEAR(61.0, SecondsWaited(), 0.2);
}

// A caller who holds the door's output with XOFF and never resumes: the wait for the line runs
// the call's limits as a key wait does, the held screen is given up, and the key wait after it
// ends the call with the limit's message. Nothing held reaches the caller, and the ending's own
// output, held too, does not wait.
TEST_F(InputTest, HeldOutputEndsTheCallAtItsLimits) {
  const struct {
    const char* name;
    int16_t minutes;
    const char* message;
    double limit_at;  // seconds into the hold
  } cases[] = {
      {"time", 2, "Sorry, your time has expired!", 120.0},
      {"idle", 60, "Keyboard input time has expired!", 183.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocalScreen();
    GoRemote();
    Call.TimeLimit = c.minutes;
    Call.LogonTime = TimeOfDay();
    line_->Feed("\x13");
    start_ms_ = clock_.NowMs();
    EXPECT_EQ(0, RunUntilEnd([] {
                DoorWrite("HELD CARD");
                GetKey();
              }));
    EXPECT_EQ("22:1", Find(c.message));
    // The limit met in the hold, then the 1000 ms pause after the message.
    EXPECT_GE(SecondsWaited(), c.limit_at + 1.0);
    EXPECT_LT(SecondsWaited(), c.limit_at + 1.5);
    EXPECT_EQ("", line_->sent);
    EXPECT_TRUE(XoffHeld());
  }
}

TEST_F(InputTest, TakingAllTheTimeEndsTheCallAtOnce) {
  Call.TimeLimit = 30;
  for (int i = 0; i < 6; ++i) console_.PressExtended(kScanF6);
  console_.Type("never read");
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_EQ(0, Call.TimeLimit);
  EXPECT_EQ("22:1", Find("Sorry, your time has expired!"));
  EXPECT_NEAR(1.0, SecondsWaited(), 0.01);
}

TEST_F(InputTest, CarrierLossEndsWithoutAPause) {
  GoRemote();
  line_->carrier = false;
  console_.Type("x");
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_EQ("22:1", Find("Loss of Carrier Detected!  Returning to BBS!"));
  EXPECT_EQ(0.0, SecondsWaited());
  EXPECT_EQ("", TakeSent());  // the line is gone: the fake drops what is written to it
}

TEST_F(InputTest, AHangUpDuringTheWaitEndsTheCallAtOnce) {
  GoRemote();
  line_->Feed("k");
  EXPECT_EQ('k', GetKey());  // what the caller sent before hanging up is still read
  clock_.on_wait = [&] {
    if (SecondsWaited() > 5.0) line_->carrier = false;
  };
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_EQ("22:1", Find("Loss of Carrier Detected!  Returning to BBS!"));
  EXPECT_LT(SecondsWaited(), 6.0);  // not the three-minute idle limit
}

TEST_F(InputTest, F9EndsAtOnceWithoutAMessage) {
  bool shutdown_ran = false;
  RegisterShutdown([&] { shutdown_ran = true; });
  console_.PressExtended(kScanF9);
  EXPECT_EQ(0, RunUntilEnd([] { GetKey(); }));
  EXPECT_TRUE(shutdown_ran);
  EXPECT_EQ("", Row(22));
  EXPECT_EQ(0.0, SecondsWaited());
}

TEST_F(InputTest, F10DuringAChatDoesNothing) {
  GoRemote();
  Call.InChat = true;
  console_.PressExtended(kScanF10);
  console_.Type("c");
  EXPECT_EQ('c', GetKey());
  EXPECT_EQ("", TakeSent());
}

TEST_F(InputTest, StatusLineShowsTheCallerData) {
  Call.UserName = "Jane Caller";
  Call.SecurityLevel = 100;
  Call.TimeLimit = 30;
  Call.LogonTime = TimeOfDay() - 7 * 60 - 59;
  DoorWrite("door text");
  SetColor(14, 1);
  DrawStatusLine(true);
  EXPECT_EQ(" Jane Caller" + std::string(53, ' ') + "Time On  :   7", Row(24));
  EXPECT_EQ(" Security Level: 100" + std::string(12, ' ') + "[HOME] For Help" +
                std::string(4, ' ') + "(LOCAL)" + std::string(7, ' ') + "Time Left : 23",
            Row(25));
  EXPECT_EQ("25:52", Find("(LOCAL)"));
  EXPECT_EQ('(', LocalScreen.At(52, 25).ch);
  EXPECT_EQ(')', LocalScreen.At(58, 25).ch);
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(112, LocalScreen.At(col, 24).attr) << col;
    ASSERT_EQ(112, LocalScreen.At(col, 25).attr) << col;
  }
  // The door's cursor, colour and window are as they were.
  EXPECT_EQ(10, WhereX());
  EXPECT_EQ(1, WhereY());
  EXPECT_EQ(0x1E, LocalAttribute());
  EXPECT_TRUE(LocalScreen.cursor_visible);
  DoorWrite("\n\n\n");
  EXPECT_EQ(4, WhereY());

  GoRemote(2400);
  DrawStatusLine(true);
  EXPECT_EQ('(', LocalScreen.At(52, 25).ch);
  EXPECT_EQ("(2400)", Row(25).substr(51, 6));
  EXPECT_EQ("", TakeSent());
  Call.BaudRate = 115200;
  DrawStatusLine(true);
  EXPECT_EQ("(115200)", Row(25).substr(50, 8));
}

TEST_F(InputTest, OverlongStatusFieldsNeverScrollTheBar) {
  Call.UserName = std::string(200, 'N');
  Call.TimeLimit = -200;
  DrawStatusLine(true);
  // The name runs to column 80 and the later field, padded to the row's end, overwrites it.
  EXPECT_EQ(" " + std::string(64, 'N') + "Time On  :   0", Row(24));
  EXPECT_EQ("Time Left :-200", Row(25).substr(65));
  EXPECT_EQ(" Security Level: 0", Row(25).substr(0, 18));
  EXPECT_EQ(1, WhereY());
}

// A value drawn over a wider one leaves none of the wider one's digits behind.
TEST_F(InputTest, ShorterTimesClearTheWholeField) {
  Call.TimeLimit = 1305;
  Call.LogonTime = TimeOfDay() - 1000 * 60;
  DrawStatusLine(false);
  EXPECT_EQ("Time On  : 1000", Row(24).substr(65));
  EXPECT_EQ("Time Left :305", Row(25).substr(65));
  Call.TimeLimit = 1030;
  Call.LogonTime = TimeOfDay() - 5 * 60;
  DrawStatusLine(false);
  EXPECT_EQ("Time On  :   5", Row(24).substr(65));
  EXPECT_EQ("Time Left :1025", Row(25).substr(65));
  Call.TimeLimit = 35;
  DrawStatusLine(false);
  EXPECT_EQ("Time Left : 30", Row(25).substr(65));
  EXPECT_EQ(' ', LocalScreen.At(80, 25).ch);
}

TEST_F(InputTest, HomeFlipsToTheSysopKeysAndBack) {
  Call.UserName = "Jane Caller";
  DrawStatusLine(true);
  console_.PressExtended(kScanHome);
  console_.Type("a");
  EXPECT_EQ('a', GetKey());
  EXPECT_TRUE(Call.StatusHelp);
  EXPECT_EQ(" [F6] Take 5 Minutes" + std::string(9, ' ') + "[ALT]+[D] Drop To DOS" +
                std::string(14, ' ') + "[F9] Quit Door",
            Row(24));
  EXPECT_EQ(" [F7] Give 5 Minutes" + std::string(9, ' ') + "[F10] Chat Mode", Row(25));

  console_.PressExtended(kScanHome);
  console_.Type("b");
  EXPECT_EQ('b', GetKey());
  EXPECT_FALSE(Call.StatusHelp);
  EXPECT_EQ(" Jane Caller" + std::string(53, ' ') + "Time On  :   0", Row(24));
  EXPECT_EQ("absent", Find("[F10]"));
}

TEST_F(InputTest, MinutesOnAcrossMidnight) {
  clock_.SetTimeOfDay(23 * 3600 + 58 * 60);
  Call.LogonTime = TimeOfDay();
  clock_.SetTimeOfDay(23 * 3600 + 59 * 60 + 59);
  EXPECT_EQ(1, MinutesOn());
  clock_.Advance((86400 - (23 * 3600 + 59 * 60 + 59)) * 1000LL + 3 * 60 * 1000);
  EXPECT_EQ(3 * 60, TimeOfDay());
  EXPECT_EQ(5, MinutesOn());
  EXPECT_EQ(55, TimeLeft());
}

TEST_F(InputTest, ReadNumberTakesAndEchoesDigitsAndALeadingMinus) {
  GoRemote();
  struct Case {
    const char* keys;  // from the caller
    int32_t value;
    const char* echo;
  };
  const Case cases[] = {
      {"12x\r", 12, "12"},
      {"-5\r", -5, "-5"},
      {"--5\r", -5, "-5"},
      {"5-3\r", 53, "53"},
      {"-\r", 0, "-"},
      {"-\b-7\r", -7, "-\b-7"},
      {"-70000\r", -70000, "-70000"},
      {"70000\r", 70000, "70000"},
      {"$1F\r", 1, "1"},
      {"\b9\b\b7\r", 7, "9\b7"},
      {"\x7f"
       "9\x7f\x7f"
       "7\r",
       7, "9\b7"},
      {"\r", 0, ""},
      {"+\r", 0, ""},
      {"24\x1b[A00\r", 2400, "2400"},
      {"1\x1bOB2\x1b[3~\r", 12, "12"},
      {"99999999999\r", 0, "99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    line_->Feed(c.keys);
    EXPECT_EQ(c.value, ReadNumber());
    EXPECT_EQ(std::string(c.echo) + "\x1b[0;37;40m\r\n\x1b[0;37;40m", TakeSent());
  }
  // The held text stops at 255 bytes.
  console_.Type(std::string(300, '1') + "\r");
  EXPECT_EQ(0, ReadNumber());
  EXPECT_EQ(std::string(255, '1') + "\x1b[0;37;40m\r\n\x1b[0;37;40m", TakeSent());
}

// The sequences terminals send for cursor, function and editing keys: each is one key that no
// prompt acts on, and the key after it comes through intact.
TEST_F(InputTest, CallerEscapeSequencesAreOneKey) {
  GoRemote();
  struct Sequence {
    const char* key;
    const char* bytes;
  };
  const Sequence sequences[] = {
      {"up", "\x1b[A"},
      {"down", "\x1b[B"},
      {"right", "\x1b[C"},
      {"left", "\x1b[D"},
      {"up, keypad mode", "\x1bOA"},
      {"left, keypad mode", "\x1bOD"},
      {"home", "\x1b[H"},
      {"end", "\x1b[F"},
      {"home, vt220", "\x1b[1~"},
      {"end, vt220", "\x1b[4~"},
      {"home, keypad", "\x1bOH"},
      {"insert", "\x1b[2~"},
      {"delete", "\x1b[3~"},
      {"page up", "\x1b[5~"},
      {"page down", "\x1b[6~"},
      {"F1, xterm", "\x1bOP"},
      {"F1, vt220", "\x1b[11~"},
      {"F1, linux", "\x1b[[A"},
      {"F5, linux", "\x1b[[E"},
      {"F5", "\x1b[15~"},
      {"F12", "\x1b[24~"},
      {"shift-F1", "\x1b[1;2P"},
      {"ctrl-right", "\x1b[1;5C"},
      {"shift-tab", "\x1b[Z"},
      {"paste start", "\x1b[200~"},
      {"private parameter", "\x1b[?1;2c"},
  };
  for (const Sequence& s : sequences) {
    SCOPED_TRACE(s.key);
    line_->Feed(std::string(s.bytes) + "x");
    EXPECT_EQ(kNoKey, GetKey());
    EXPECT_EQ('x', GetKey());
    EXPECT_FALSE(KeyWaiting());
  }
}

TEST_F(InputTest, LoneEscStaysEscape) {
  GoRemote();
  line_->Feed("\x1b");
  EXPECT_EQ(27, GetKey());  // nothing follows within the gap
  EXPECT_LT(SecondsWaited(), 0.5);
  line_->Feed("\x1bq\x1b\x1b[Cz");
  EXPECT_EQ(27, GetKey());
  EXPECT_EQ('q', GetKey());
  EXPECT_EQ(27, GetKey());
  EXPECT_EQ(kNoKey, GetKey());
  EXPECT_EQ('z', GetKey());
}

TEST_F(InputTest, BrokenSequencesEndWithoutEatingTheNextKey) {
  GoRemote();
  // Interrupted by a byte that cannot belong to it: that byte is the next key.
  line_->Feed("\x1b[12\r");
  EXPECT_EQ(kNoKey, GetKey());
  EXPECT_EQ(13, GetKey());
  // Cut short by a pause: the key typed a second later comes through.
  line_->Feed("\x1b[1;");
  At(1.0, [this] { line_->Feed("y"); });
  EXPECT_EQ(kNoKey, GetKey());
  EXPECT_EQ('y', GetKey());
  clock_.on_wait = nullptr;
  // A run of parameters past any real key's length ends the sequence at the bound.
  line_->Feed("\x1b[" + std::string(200, '1') + "A");
  EXPECT_EQ(kNoKey, GetKey());
  int keys = 0;
  while (KeyWaiting()) {
    GetKey();
    ++keys;
  }
  EXPECT_GT(keys, 100);
}

TEST_F(InputTest, Utf8CallerTypesCodePage437Characters) {
  GoRemote();
  struct Typed {
    const char* what;
    const char* bytes;
    uint8_t key;
  };
  const Typed typed[] = {
      {"e acute", "\xc3\xa9", 0x82},
      {"u umlaut", "\xc3\xbc", 0x81},
      {"box line", "\xe2\x94\x80", 0xc4},
      {"sharp s", "\xc3\x9f", 0xe1},
      {"beta for the sharp s", "\xce\xb2", 0xe1},
      {"no form: euro", "\xe2\x82\xac", kNoKey},
      {"no form: emoji", "\xf0\x9f\x98\x80", kNoKey},
      {"picture glyph would be a control", "\xe2\x98\xba", kNoKey},
      {"stray continuation byte", "\xa9", kNoKey},
      {"overlong", "\xe0\x80\xaf", kNoKey},
      {"ascii", "a", 'a'},
  };
  CallerCharset = Charset::kUtf8;
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.what);
    line_->Feed(std::string(t.bytes) + "!");
    EXPECT_EQ(t.key, GetKey());
    EXPECT_EQ('!', GetKey());
    EXPECT_FALSE(KeyWaiting());
  }
  // A character broken off by another key: that key survives.
  line_->Feed("\xc3z");
  EXPECT_EQ(kNoKey, GetKey());
  EXPECT_EQ('z', GetKey());
}

// Under cp437 a byte is the caller's character, unless the bytes that arrive together are one
// whole UTF-8 character: then the terminal speaks UTF-8, and the key is that character.
TEST_F(InputTest, Cp437CallerTypingUtf8GetsItsCharacters) {
  GoRemote();
  struct Typed {
    const char* what;
    std::string bytes;
    std::string keys;
  };
  const Typed typed[] = {
      {"a acute in UTF-8", "\xc3\xa1", "\xa0"},
      {"box line in UTF-8", "\xe2\x94\x80", "\xc4"},
      {"no form: euro", "\xe2\x82\xac", std::string(1, kNoKey)},
      {"code page 437 e acute", "\x82", "\x82"},
      {"code page 437 pair that is no UTF-8", "\x82\x81", "\x82\x81"},
      {"lead byte broken off by a letter", "\xc4z", "\xc4z"},
      {"lead byte broken off by a cursor key", "\xc4\x1b[A", std::string("\xc4\0", 2)},
      {"two lead bytes", "\xc4\xc4", "\xc4\xc4"},
      {"three-byte lead with one continuation", "\xe2\x94z", "\xe2\x94z"},
      {"overlong", "\xe0\x80\xaf", "\xe0\x80\xaf"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0\x80"},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.what);
    line_->Feed(t.bytes + "!");
    std::string keys;
    for (size_t i = 0; i < t.keys.size(); ++i) keys += static_cast<char>(GetKey());
    EXPECT_EQ(t.keys, keys);
    EXPECT_EQ('!', GetKey());
    EXPECT_FALSE(KeyWaiting());
  }
}

// A character's bytes that arrive in separate reads make one key; a lead byte that nothing
// follows is not lost under cp437 and does not hold the key wait.
TEST_F(InputTest, CharacterSplitAcrossReadsAndALoneLeadByte) {
  GoRemote();
  for (Charset charset : {Charset::kCp437, Charset::kUtf8}) {
    SCOPED_TRACE(charset == Charset::kCp437 ? "cp437" : "utf8");
    CallerCharset = charset;
    line_->Feed("\xe2");
    clock_.on_wait = [this, fed = 0]() mutable {
      if (fed < 2) line_->Feed(fed++ == 0 ? "\x94" : "\x80");
    };
    EXPECT_EQ(0xc4, GetKey());
    clock_.on_wait = nullptr;
    EXPECT_FALSE(KeyWaiting());
  }
  CallerCharset = Charset::kCp437;
  line_->Feed("\xc3");
  const int64_t before = clock_.NowMs();
  EXPECT_EQ(0xc3, GetKey());
  EXPECT_LT(clock_.NowMs() - before, 1000);
  line_->Feed("z");
  EXPECT_EQ('z', GetKey());
}

TEST_F(InputTest, DetectAnsiLocallyIsTrueAndSilent) {
  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ(0.0, SecondsWaited());
  EXPECT_EQ("", Row(1));
}

TEST_F(InputTest, DetectAnsiReadsTheAnswer) {
  GoRemote(2400);
  line_->Feed("stale");
  At(0.5, [this] { line_->Feed("\x1b[12;40R"); });
  EXPECT_TRUE(DetectAnsi());
  EXPECT_EQ("\x1b[6n\b \b\b \b\b \b\b \b", TakeSent());
  EXPECT_FALSE(ReceiveReady());  // the whole answer was consumed
  // After the answer, one quiet probe second ends the drain.
  EXPECT_NEAR(1.5, SecondsWaited(), 0.2);
}

TEST_F(InputTest, DetectAnsiTimesOut) {
  struct Case {
    int32_t speed;
    double seconds;
  };
  for (Case c : {Case{2400, 3 * 18 / 18.2}, Case{1200, 6 * 18 / 18.2}}) {
    SCOPED_TRACE(c.speed);
    GoRemote(c.speed);
    start_ms_ = clock_.NowMs();
    EXPECT_FALSE(DetectAnsi());
    EXPECT_NEAR(c.seconds, SecondsWaited(), 0.1);
  }
  GoRemote(2400);
  line_->Feed("x");
  At(0.2, [this] { line_->Feed("y"); });
  EXPECT_FALSE(DetectAnsi());  // an answer that is not ESC
  EXPECT_EQ("\x1b[6n\b \b\b \b\b \b\b \b", TakeSent());
}

TEST_F(InputTest, DetectAnsiEndsSilentlyOnCarrierLoss) {
  GoRemote(2400);
  At(1, [this] { line_->carrier = false; });
  EXPECT_EQ(0, RunUntilEnd([] { DetectAnsi(); }));
  EXPECT_EQ("absent", Find("Carrier"));
}

TEST_F(InputTest, WaitRemoteByteIgnoresLocalKeys) {
  GoRemote(2400);
  console_.Type("k");
  At(0.3, [this] { line_->Feed("r"); });
  EXPECT_EQ('r', WaitRemoteByte(2));
  EXPECT_EQ(1u, console_.keys.size());
  EXPECT_EQ(-1, WaitRemoteByte(1));
}

TEST_F(InputTest, KeyWaitingLooksAtTheLineOnlyInRemoteMode) {
  GoRemote();
  line_->Feed("x");
  EXPECT_TRUE(KeyWaiting());
  Call.BaudRate = 0;
  EXPECT_FALSE(KeyWaiting());
  console_.Type("l");
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ('l', GetKey());
}

}  // namespace
}  // namespace bk
