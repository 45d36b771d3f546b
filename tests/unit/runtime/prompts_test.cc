// The pause prompt in both looks, GetChoice, ReadLine, Beep and the small writers: the bytes the
// caller gets and the keys they consume.
#include "door/runtime/prompts.h"

#include <memory>
#include <string>

#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "platform/testing/fakes.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Every colour string starts with SGR 0, so it sets the whole attribute and does not depend on the
// colour in force before it. The light colours add 1 for bold.
const std::string kRed = "\x1b[0;31;40m";
const std::string kWhite = "\x1b[0;1;37;40m";
const std::string kLightMagenta = "\x1b[0;1;35;40m";
const std::string kBlue = "\x1b[0;34;40m";
const std::string kLightBlue = "\x1b[0;1;34;40m";
// A line end sets grey on black on both sides of the CR LF, so neither the end of the old line nor
// the start of the new one keeps the prompt's colour.
const std::string kLineEnd = "\x1b[0;37;40m\r\n\x1b[0;37;40m";

class PromptsTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // The time limit counts from LogonTime. Setting it to now gives each test its full limit from
    // the start.
    Call.LogonTime = TimeOfDay();
    GoRemote();
  }
};

// One animation cycle of the word PAUSE at column x, row y.
std::string PauseCycle(int x, int y) {
  // The ANSI cursor position takes the row first, so y goes before x.
  const std::string go = "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
  const char* upper = "PAUSE";
  const char* lower = "pause";
  // The lit letter runs from P to E and back, stopping short of P because the next cycle starts
  // there. Entry 0 is the frame built before the loop.
  const int lit[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  std::string out = kLightBlue + go + "p" + kBlue + "AUSE";
  for (int f = 1; f < 8; ++f) {
    // With k = 1 the frame is a blue "P", a light blue "a" and a blue "USE". With k = 4 nothing
    // follows the lit letter, and no colour change is sent for an empty rest.
    int k = lit[f];
    out += kBlue + go + std::string(upper, k) + kLightBlue + lower[k];
    if (k < 4) out += kBlue + std::string(upper + k + 1);
  }
  return out;
}

TEST_F(PromptsTest, AnimatedPauseEndsAfterTheFirstCycleOnAWaitingByte) {
  // Two characters ahead of the prompt put its bracket in column 3 and the P in column 7, which
  // shows that the animation and the final cursor move follow the starting column.
  DoorWrite("ab");
  TakeSent();
  line_->Feed("z");
  int64_t before = clock_.NowMs();
  PausePrompt();
  const std::string frame = kRed + "[" + kWhite + "\xFE" + kRed + "] " + kLightMagenta + "PAUSE" +
                            kRed + " [" + kWhite + "\xFE" + kRed + "]";
  EXPECT_EQ(frame + PauseCycle(7, 1) + "\x1b[1;3H", TakeSent());
  // Eight frames take 800 ms, 100 ms each. The cycle is finished even though the byte was there
  // from the start.
  EXPECT_EQ(800, clock_.NowMs() - before);
  EXPECT_FALSE(KeyWaiting());  // the waiting byte was the key the prompt read
  EXPECT_EQ(3, WhereX());
  EXPECT_EQ("ab[\xFE] PaUSE [\xFE]", Row(1));
  EXPECT_EQ(0x01, LocalScreen.At(7, 1).attr);
  EXPECT_EQ(0x09, LocalScreen.At(8, 1).attr);  // the lit letter of the last frame
  EXPECT_EQ(0x01, LocalScreen.At(9, 1).attr);
}

TEST_F(PromptsTest, AnimatedPauseDiscardsTypedAheadLocalKeys) {
  console_.Type("xy");
  int waits = 0;
  clock_.on_wait = [&] {
    // A cycle has eight waits, so the twelfth falls in the second cycle, and two whole cycles make
    // 1600 ms.
    if (++waits == 12) console_.Type("k");
  };
  int64_t before = clock_.NowMs();
  PausePrompt();
  // The typed-ahead keys went; the key typed during the second cycle ends the prompt after it.
  EXPECT_TRUE(console_.keys.empty());
  EXPECT_EQ(1600, clock_.NowMs() - before);
}

TEST_F(PromptsTest, AnimatedPauseEndsTheCallWhenTheCallerHangsUp) {
  int waits = 0;
  clock_.on_wait = [&] {
    // The twentieth wait is in the third cycle, waits 17 to 24, which gives the bound of 24 below.
    if (++waits == 20) line_->carrier = false;
  };
  EXPECT_EQ(0, RunUntilEnd([] { PausePrompt(); }));
  EXPECT_LE(waits, 24);  // the cycle in which carrier went is the last one
  EXPECT_EQ("Loss of Carrier Detected!  Returning to BBS!", Row(22));  // scrolled by its line end
}

TEST_F(PromptsTest, PlainPauseWaitsForOneKey) {
  Call.AnsiEnabled = false;
  line_->Feed("q");
  PausePrompt();
  EXPECT_EQ("[ ] PAUSE [ ]", TakeSent());
  // The plain prompt is 13 characters from column 1, so the cursor stays behind it in column 14.
  EXPECT_EQ(14, WhereX());  // GotoXY does nothing without ANSI
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(PromptsTest, GetChoiceUpperCasesAndEchoesNothing) {
  console_.Type("x1yn");
  // The x and the 1 are not in the set and are dropped. The n stays queued for the next call.
  EXPECT_EQ('Y', GetChoice("YN"));
  EXPECT_EQ("", TakeSent());
  EXPECT_EQ('N', GetChoice("YN"));
  line_->Feed("?");
  EXPECT_EQ('?', GetChoice("?Q"));
  console_.Type("\xe4q");  // only a-z change: a CP437 letter is not upper-cased
  // Clearing bit 0x20 of every byte would turn 0xE4 into 0xC4, which is in the set, and GetChoice
  // would return it instead of Q.
  EXPECT_EQ('Q', GetChoice("Q\xc4"));
}

TEST_F(PromptsTest, ReadLine) {
  struct Case {
    const char* name;
    const char* keys;
    int max;
    const char* text;
    const char* echo;
  };
  // Some literals are cut after a hex escape because C++ lets the escape take every hex digit that
  // follows: "\x7f" and "c" in one literal would be a single escape.
  const Case cases[] = {
      {"stops at the maximum", "abcd\r", 3, "abc", "abc"},
      {"backspace on empty sends nothing", "\b\bab\b\r", 10, "a", "ab\b \b"},
      {"ctrl-u erases all", "abc\x15z\r", 10, "z", "abc\b \b\b \b\b \bz"},
      {"ctrl-x erases all", "ab\x18\r", 10, "", "ab\b \b\b \b"},
      {"ctrl-n ends", "hi\x0ex\r", 10, "hi", "hi"},
      {"line feed and others ignored", "a\n\t\x1b\x01~b\r", 10, "a~b", "a~b"},
      {"DEL erases as backspace does",
       "ab\x7f\x7f\x7f"
       "c\r",
       10, "c", "ab\b \b\b \bc"},
      {"code page 437 letters and lines", "\x82t\xe9\xc4\xff\r", 10, "\x82t\xe9\xc4",
       "\x82t\xe9\xc4"},
      {"zero maximum holds nothing", "abc\r", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ctrl-N ends the line with "x\r" still queued. Without the clear, the next case would read
    // those keys first.
    console_.keys.clear();
    console_.Type(c.keys);
    // The old content must not survive, even when nothing is typed or the maximum is zero.
    std::string text = "previous";
    ReadLine(text, c.max);
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(std::string(c.echo) + kLineEnd, TakeSent());
  }
  // Bytes from the caller count the same as local keys; a caller's cursor key types nothing.
  line_->Feed("r1\x1b[A\x1bOD\x1b[3~2\r");
  std::string text;
  ReadLine(text, 5);
  EXPECT_EQ("r12", text);
  EXPECT_EQ("r12" + kLineEnd, TakeSent());
}

TEST_F(PromptsTest, ALineTypedAheadIsEchoedInOneWriteOfTheSameBytes) {
  // A line with erases in it, and a number entry, typed one key a wait and then all at once.
  const std::string keys =
      "helx\bp me\x15"
      "again\x7f\r-12\b3\r";
  auto device = std::make_unique<TtyLikeDevice>();
  // AttachLine takes the device over. The raw pointer serves for feeding and inspecting it, and is
  // good only until the port is closed.
  TtyLikeDevice* tty = device.get();
  AttachLine(std::move(device));
  const auto read_both = [] {
    std::string text;
    std::string digits;
    ReadLine(text, 20);
    ReadDigits(digits, 5);
    return text + "|" + digits;
  };
  size_t fed = 0;
  clock_.on_wait = [&] {
    // One key arrives at each wait, so the echo of the key before it has to be flushed before the
    // next key can be read.
    if (fed < keys.size()) tty->incoming += keys[fed++];
  };
  EXPECT_EQ("agai|-13", read_both());
  // No wait follows the last Enter, so its line end is still in the buffer and needs this flush.
  FlushOutput();
  clock_.on_wait = nullptr;
  std::string one_by_one;
  for (const std::string& write : tty->writes) one_by_one += write;
  EXPECT_GT(tty->writes.size(), keys.size() / 2) << "a key at each wait goes out at that wait";

  tty->writes.clear();
  tty->incoming = keys;
  EXPECT_EQ("agai|-13", read_both());
  EXPECT_TRUE(tty->writes.empty()) << "the door has not waited since the keys came";
  FlushOutput();
  ASSERT_EQ(1u, tty->writes.size());
  EXPECT_EQ(one_by_one, tty->writes[0]);
  std::string erase_seven;
  // Ctrl-U met "help me", seven characters once the x was erased, and each one costs a backspace,
  // a space and a backspace.
  for (int i = 0; i < 7; ++i) erase_seven += "\b \b";
  EXPECT_EQ("helx\b \bp me" + erase_seven + "again\b \b" + kLineEnd + "-12\b \b3" + kLineEnd,
            tty->writes[0]);
  ClosePort();
}

TEST_F(PromptsTest, ReadDigitsTakesAndEchoesDigitsAndALeadingMinus) {
  struct Case {
    const char* keys;  // from the caller
    int max;
    const char* text;
    const char* echo;
  };
  // A minus counts toward the maximum, so "-9999" with 4 gives "-999", and it is taken only while
  // the field is empty, including after an erase. Cursor key sequences are swallowed whole;
  // otherwise the 3 in ESC [ 3 ~ would be entered as a digit.
  const Case cases[] = {
      {"1a2-3$\r", 5, "123", "123"},
      {"-1\r", 4, "-1", "-1"},
      {"--1-\r", 4, "-1", "-1"},
      {"-9999\r", 4, "-999", "-999"},
      {"-\x7f-2\r", 3, "-2", "-\b \b-2"},
      {"-4\x15-5\r", 3, "-5", "-4\b \b\b \b-5"},
      {"12\x1b[A\x1bOB3\x1b[3~\r", 5, "123", "123"},
      {"98\x7f"
       "7\r",
       5, "97", "98\b \b7"},
      {"123456\r", 3, "123", "123"},
      {"4\x15"
       "5\x0e",
       3, "5", "4\b \b5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    line_->Feed(c.keys);
    std::string text = "old";
    ReadDigits(text, c.max);
    EXPECT_EQ(c.text, text);
    EXPECT_EQ(std::string(c.echo) + kLineEnd, TakeSent());
  }
}

TEST_F(PromptsTest, AnimatedPauseKeepsTheInactivityLimit) {
  Call.UserName = "Idle Caller";
  const int64_t start = clock_.NowMs();
  EXPECT_EQ(0, RunUntilEnd([] { PausePrompt(); }));
  const double waited = (clock_.NowMs() - start) / 1000.0;
  // The limit is three minutes without a key. The ten seconds above it leave room for the prompt
  // to notice between frames.
  EXPECT_GT(waited, 180);
  EXPECT_LT(waited, 190);
  EXPECT_NE(std::string::npos, TakeSent().find("Keyboard input time has expired!"));
}

TEST_F(PromptsTest, AnimatedPauseEndsWhenTheTimeIsUp) {
  // TimeLimit is in minutes, so the prompt must end the call within about 60 seconds on the test
  // clock, well before the inactivity limit could.
  Call.TimeLimit = 1;
  const int64_t start = clock_.NowMs();
  EXPECT_EQ(0, RunUntilEnd([] { PausePrompt(); }));
  EXPECT_LT((clock_.NowMs() - start) / 1000.0, 62);
  EXPECT_NE(std::string::npos, TakeSent().find("Sorry, your time has expired!"));
}

TEST_F(PromptsTest, BeepIsLocalOnly) {
  Beep(0);
  EXPECT_EQ(1, console_.beeps);
  Beep(3);
  EXPECT_EQ(4, console_.beeps);
  // A count below one still beeps once: 0 took the total to 1, 3 to 4, and -2 takes it to 5.
  Beep(-2);
  EXPECT_EQ(5, console_.beeps);
  EXPECT_EQ("", TakeSent());
}

TEST_F(PromptsTest, SmallWriters) {
  RepeatChar('-', -1);
  EXPECT_EQ("", TakeSent());
  // RepeatChar writes one character more than its count: 0 gives one, 32 gives 33, and -1 gives
  // none.
  RepeatChar('-', 0);
  EXPECT_EQ("-", TakeSent());
  RepeatChar('=', 32);
  EXPECT_EQ(std::string(33, '='), TakeSent());
  DoorWriteLnNumber(-5);
  EXPECT_EQ("-5" + kLineEnd, TakeSent());

  int64_t before = clock_.NowMs();
  EchoChoice("Search for a BBS");
  EXPECT_EQ("Search for a BBS" + kLineEnd, TakeSent());
  // EchoChoice holds the chosen text on the screen for a quarter of a second before it returns.
  EXPECT_EQ(250, clock_.NowMs() - before);
}

}  // namespace
}  // namespace bk
