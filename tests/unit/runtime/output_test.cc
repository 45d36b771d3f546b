// Door output: the exact bytes the caller gets and what the sysop's screen shows for them.
#include "door/runtime/output.h"

#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// Checks each output call from two sides: the bytes sent to the caller, collected by TakeSent, and
// the local screen that follows them. Setup switches to a remote call at 2400, and single tests
// then turn off the baud rate or ANSI in the shared Call state. TakeSent hands over what has
// gathered since the last take, so tests also call it just to discard the bytes of their
// preparation.
class OutputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    GoRemote(2400);
  }
};

TEST(AnsiColorTextTest, BuildsTheSequenceInOrder) {
  // The attribute is foreground + 16 * background. Here 14 is bright (8) plus 6, which ANSI calls
  // 33, and blue 1 becomes 44. A background of 8 or more means blink: 8 gives 5 and a black 40.
  EXPECT_EQ("\x1b[0;1;33;44m", AnsiColorText(14 + 16 * 1));
  EXPECT_EQ("\x1b[0;5;1;31;40m", AnsiColorText(12 + 16 * 8));
  EXPECT_EQ("\x1b[0;37;40m", AnsiColorText(7));
  EXPECT_EQ("\x1b[0;30;40m", AnsiColorText(0));
  EXPECT_EQ("\x1b[0;5;1;37;47m", AnsiColorText(0xFF));
  EXPECT_EQ("\x1b[0;36;45m", AnsiColorText(3 + 16 * 5));
}

TEST_F(OutputTest, DoorWriteGoesToBothSides) {
  DoorWrite("Hello");
  EXPECT_EQ("Hello", TakeSent());
  EXPECT_EQ("Hello", Row(1));
  // The sysop's console is drawn when the door waits, not per write.
  EXPECT_EQ(0, console_.presents);
}

TEST_F(OutputTest, LocalModeSendsNothing) {
  // A baud rate of 0 marks a local session, so the screen must change while nothing is sent.
  Call.BaudRate = 0;
  DoorWriteLn("local");
  SetColor(14, 1);
  GotoXY(3, 4);
  EXPECT_EQ("", TakeSent());
  EXPECT_EQ("local", Row(1));
  EXPECT_EQ(0x1E, LocalAttribute());
  EXPECT_EQ(3, WhereX());
  EXPECT_EQ(4, WhereY());
}

TEST_F(OutputTest, DoorWriteLnResetsAndRestoresTheColour) {
  SetColor(14, 1);
  TakeSent();
  DoorWriteLn("AB");
  // The line break itself goes out in colour 7 and the old colour is selected again after it, so
  // the local attribute ends as it began.
  EXPECT_EQ("AB\x1b[0;37;40m\r\n\x1b[0;1;33;44m", TakeSent());
  EXPECT_EQ(0x1E, LocalAttribute());
  EXPECT_EQ(1, WhereX());
  EXPECT_EQ(2, WhereY());
  DoorNewLine();
  EXPECT_EQ("\x1b[0;37;40m\r\n\x1b[0;1;33;44m", TakeSent());
}

TEST_F(OutputTest, SetColorSendsEveryTime) {
  // A repeated colour is not filtered out: both calls must send the full sequence.
  SetColor(12, 8);
  SetColor(12, 8);
  EXPECT_EQ("\x1b[0;5;1;31;40m\x1b[0;5;1;31;40m", TakeSent());
  EXPECT_EQ(0x8C, LocalAttribute());
  EXPECT_EQ(12, CurrentForeground());
  // The background keeps the blink bit: 0x8C divided by 16 is 8.
  EXPECT_EQ(8, CurrentBackground());
}

TEST_F(OutputTest, GotoXYSendsRowFirst) {
  GotoXY(5, 12);
  EXPECT_EQ("\x1b[12;5H", TakeSent());
  EXPECT_EQ(5, WhereX());
  EXPECT_EQ(12, WhereY());
  GotoXY(1, 24);  // sent, but the local cursor never enters the status bar
  EXPECT_EQ("\x1b[24;1H", TakeSent());
  EXPECT_EQ(12, WhereY());
}

TEST_F(OutputTest, ClearScreenSelectsWhiteClearsAndRedrawsTheStatusLine) {
  // ClearScreen draws the status rows from these fields, so they are filled in before it is
  // called.
  Call.UserName = "Jane Caller";
  Call.LogonTime = TimeOfDay();
  DoorWrite("junk");
  TakeSent();
  ClearScreen();
  EXPECT_EQ("\x1b[0;1;37;40m\x1b[2J\x1b[H", TakeSent());
  EXPECT_EQ("", Row(1));
  EXPECT_EQ(0x0F, LocalAttribute());
  EXPECT_EQ(1, WhereX());
  EXPECT_EQ(1, WhereY());
  EXPECT_EQ(" Jane Caller", Row(24).substr(0, 12));
  EXPECT_NE(std::string::npos, Row(25).find("(2400)"));

  SetColor(4, 2);
  TakeSent();
  // Same clear and home, but no colour is sent and 4 + 16 * 2 = 0x24 stays selected.
  ClearScreenKeepColor();
  EXPECT_EQ("\x1b[2J\x1b[H", TakeSent());
  EXPECT_EQ(0x24, LocalAttribute());
}

TEST_F(OutputTest, WithoutAnsiNoSequenceIsProduced) {
  Call.AnsiEnabled = false;
  DoorWrite("abc");
  SetColor(14, 1);
  GotoXY(1, 10);
  SetRed();
  EXPECT_EQ("abc", TakeSent());
  EXPECT_EQ(7, LocalAttribute());
  // "abc" left the cursor in column 4, and the ignored GotoXY must not move it on the local side
  // either.
  EXPECT_EQ(4, WhereX());
  DoorWriteLn("");
  EXPECT_EQ("\r\n", TakeSent());
  ClearScreen();
  // Without ANSI a form feed does the clearing, and white is not selected, so the colour stays 7.
  EXPECT_EQ("\x0c", TakeSent());
  EXPECT_EQ("", Row(1));
  EXPECT_EQ(7, LocalAttribute());
}

TEST_F(OutputTest, BackspaceInColumnOneStillReachesTheCaller) {
  DoorWrite("\b");
  EXPECT_EQ("\b", TakeSent());
  EXPECT_EQ(1, WhereX());
  EXPECT_EQ("", Row(1));
}

TEST_F(OutputTest, PresetsSendTheirColours) {
  struct Case {
    void (*preset)();
    int fg, bg;
  };
  const Case cases[] = {
      {SetRed, 4, 0},       {SetLightRed, 12, 0},  {SetBlue, 1, 0},          {SetLightBlue, 9, 0},
      {SetLightGray, 7, 0}, {SetMagenta, 5, 0},    {SetLightMagenta, 13, 0}, {SetWhite, 15, 0},
      {SetCyan, 3, 0},      {SetLightCyan, 11, 0}, {SetWhiteOnGray, 15, 7},  {SetBlackOnGray, 0, 7},
  };
  // The expected bytes are built from the colour pair: white on gray is 15 + 16 * 7 = 127.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fg + 16 * c.bg);
    c.preset();
    EXPECT_EQ(AnsiColorText(static_cast<uint8_t>(c.fg + 16 * c.bg)), TakeSent());
    EXPECT_EQ(c.fg, CurrentForeground());
    EXPECT_EQ(c.bg, CurrentBackground());
  }
}

}  // namespace
}  // namespace bk
