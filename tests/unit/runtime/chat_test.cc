// Chat and the shell driven through the fakes: keys typed on the local console, bytes from the
// fake line, the cells of both windows and the bytes the caller got.
#include "door/runtime/chat.h"

#include <fcntl.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "door/base/ending.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

const std::string kLine(80, '\xCD');

class ChatTest : public DoorTest {
 protected:
  // Something happens while the door waits: once `when_shown` is on the local screen (or at the
  // first wait when it is empty), the action runs.
  struct Step {
    std::string when_shown;
    std::function<void()> action;
  };

  void SetUp() override {
    DoorTest::SetUp();
    Call.LogonTime = clock_.SecondsSinceMidnight();  // the call has its whole time left
    clock_.on_wait = [this] { OnWait(); };
  }

  void OnWait() {
    if (++waits_ > 20000) EndProgram(99);  // a chat that never ends fails instead of hanging
    if (steps_.empty()) return;
    const Step& next = steps_.front();
    if (!next.when_shown.empty() &&
        LocalScreen.DebugDump().find(next.when_shown) == std::string::npos) {
      return;
    }
    shot_ = LocalScreen;  // what the screen showed just before the step
    std::function<void()> action = next.action;
    steps_.pop_front();
    action();
  }

  void Then(std::function<void()> action, std::string when_shown = "") {
    steps_.push_back({std::move(when_shown), std::move(action)});
  }
  void ThenSysopTypes(const std::string& keys, std::string when_shown = "") {
    Then([this, keys] { console_.Type(keys); }, std::move(when_shown));
  }
  void ThenCallerSends(const std::string& bytes, std::string when_shown = "") {
    Then([this, bytes] { line_->Feed(bytes); }, std::move(when_shown));
  }

  // A picture on the screen that the chat must give back: cursor left at (18, 5) in yellow.
  void DrawPicture() {
    SetColor(12, 1);
    DoorWrite("Before the chat");
    GotoXY(10, 5);
    SetColor(14, 0);
    DoorWrite("row five");
    before_ = LocalScreen;
    TakeSent();
  }

  // Rows 1-23 are back as they were, except the last two cells of row 23.
  void ExpectPictureBack() {
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= (row == 23 ? 78 : 80); ++col) {
        ASSERT_EQ(before_.At(col, row), LocalScreen.At(col, row)) << col << "," << row;
      }
    }
    EXPECT_EQ(18, WhereX());
    EXPECT_EQ(5, WhereY());
    EXPECT_EQ(14, LocalAttribute());
  }

  std::string ShotRow(int row) const {
    std::string text = shot_.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  std::deque<Step> steps_;
  Cells shot_;
  Cells before_;
  int waits_ = 0;
};

TEST_F(ChatTest, SplitScreenLayoutAndRepaint) {
  DrawPicture();
  ThenSysopTypes("\x1b");
  ChatMode();
  // The chat screen as it stood when the sysop pressed ESC.
  EXPECT_EQ(kLine.substr(0, 32) + "[ Chat Mode ]" + kLine.substr(45), shot_.RowText(11));
  EXPECT_EQ(14, shot_.At(1, 11).attr);
  EXPECT_EQ(14, shot_.At(33, 11).attr);
  EXPECT_EQ(10, shot_.At(34, 11).attr);
  EXPECT_EQ(10, shot_.At(44, 11).attr);
  EXPECT_EQ(14, shot_.At(45, 11).attr);
  EXPECT_EQ(14, shot_.At(80, 11).attr);
  for (int row : {1, 10, 12, 21}) EXPECT_EQ("", ShotRow(row));
  EXPECT_EQ(1, shot_.cursor_col);
  EXPECT_EQ(1, shot_.cursor_row);

  EXPECT_FALSE(Call.InChat);
  ExpectPictureBack();
}

TEST_F(ChatTest, SplitScreenRepaintReachesTheCaller) {
  GoRemote(2400);
  DrawPicture();
  ThenSysopTypes("\x1b");
  ChatMode();
  std::string sent = TakeSent();
  EXPECT_EQ(0u, sent.find("\f\x1b[11;1H\x1b[0;1;33;40m" + kLine +
                          "\x1b[11;33H[\x1b[0;1;32;40m"
                          " Chat Mode \x1b[0;1;33;40m]\x1b[1;1H\x1b[0;1;37;40m"));
  // The repaint: the remembered colour, the clear, then the cells with their colours.
  EXPECT_NE(
      std::string::npos,
      sent.find("\x1b[0;1;33;40m\x1b[2J\x1b[H\x1b[0;1;31;44mBefore the chat\x1b[0;37;40m     "));
  EXPECT_NE(std::string::npos, sent.find("\x1b[0;1;33;40mrow five\x1b[0;37;40m   "));
  const std::string tail = "\x1b[0;1;33;40m \b\x1b[5;18H";
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(tail, sent.substr(sent.size() - tail.size()));
  ExpectPictureBack();
}

TEST_F(ChatTest, BothSidesTypeInTheirOwnWindows) {
  GoRemote(2400);
  console_.Type("hi");
  ThenCallerSends("yo");
  ThenSysopTypes(" there");
  ThenSysopTypes("\x1b");
  TakeSent();
  ChatMode();
  EXPECT_EQ("hi there", ShotRow(1));
  EXPECT_EQ(15, shot_.At(1, 1).attr);
  EXPECT_EQ(15, shot_.At(8, 1).attr);
  EXPECT_EQ("yo", ShotRow(12));
  EXPECT_EQ(11, shot_.At(1, 12).attr);
  std::string sent = TakeSent();
  EXPECT_NE(std::string::npos, sent.find("\x1b[0;1;37;40m\x1b[1;1Hhi"));
  EXPECT_NE(std::string::npos, sent.find("\x1b[0;1;36;40m\x1b[12;1Hyo"));
  EXPECT_NE(std::string::npos, sent.find("\x1b[0;1;37;40m\x1b[1;3H there"));
}

struct WrapCase {
  const char* name;
  std::string keys;
  std::string row1;
  std::string row2;
  int col;  // the cursor after the keys
};

TEST_F(ChatTest, SplitScreenWordWrap) {
  const WrapCase cases[] = {
      {"last word moves, its space erased", std::string(74, 'a') + " hello", std::string(74, 'a'),
       "hello", 6},
      {"no space: the 80th character alone", std::string(79, 'x') + "y", std::string(79, 'x'), "y",
       2},
      {"a space in column 79 starts a new line", std::string(78, 'a') + " b", std::string(78, 'a'),
       "b", 2},
      {"a space in column 80 carries nothing", std::string(79, 'a') + " b", std::string(79, 'a'),
       "b", 2},
      {"enter starts a new line", "one\rtwo", "one", "two", 4},
      {"backspace rubs out", "abc\b\bx\b\b\b\bz", "z", "", 2},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocalScreen();
    steps_.clear();
    console_.Type(c.keys);
    ThenSysopTypes("\x1b");
    ChatMode();
    EXPECT_EQ(c.row1, ShotRow(1));
    EXPECT_EQ(c.row2, ShotRow(2));
    EXPECT_EQ(c.col, shot_.cursor_col);
  }
}

TEST_F(ChatTest, CallerSideWrapsAndScrollsItsOwnWindow) {
  GoRemote(9600);
  std::string bytes = std::string(74, 'c') + " world";
  for (int i = 2; i <= 11; ++i) bytes += "\rC" + std::to_string(i);
  line_->Feed(bytes);
  ThenSysopTypes("\x1b");
  ChatMode();
  // Rows 12-21 held the wrapped line, "world", C2..C9; C10 made the window scroll its last four
  // rows (C6..C9) to the top, and typing went on at row 16.
  EXPECT_EQ("C6", ShotRow(12));
  EXPECT_EQ("C7", ShotRow(13));
  EXPECT_EQ("C8", ShotRow(14));
  EXPECT_EQ("C9", ShotRow(15));
  EXPECT_EQ("C10", ShotRow(16));
  EXPECT_EQ("C11", ShotRow(17));
  EXPECT_EQ("", ShotRow(18));
  EXPECT_EQ("", ShotRow(21));
  EXPECT_EQ(11, shot_.At(1, 12).attr);
  EXPECT_EQ(kLine.substr(0, 32), shot_.RowText(11).substr(0, 32));
  // The wrap rubbed out "worl" and the space before it, then carried the word down.
  EXPECT_NE(std::string::npos,
            TakeSent().find(" worl\b \b\b \b\b \b\b \b\b \b\x1b[13;1Hworld\x1b[14;1HC2"));
}

TEST_F(ChatTest, EleventhSysopLineScrollsTheSysopWindow) {
  std::string keys = "L1";
  for (int i = 2; i <= 11; ++i) keys += "\rL" + std::to_string(i);
  console_.Type(keys);
  ThenSysopTypes("\x1b");
  ChatMode();
  EXPECT_EQ("L7", ShotRow(1));
  EXPECT_EQ("L8", ShotRow(2));
  EXPECT_EQ("L9", ShotRow(3));
  EXPECT_EQ("L10", ShotRow(4));
  EXPECT_EQ("L11", ShotRow(5));
  for (int row = 6; row <= 10; ++row) EXPECT_EQ("", ShotRow(row));
  EXPECT_EQ(15, shot_.At(1, 1).attr);
  EXPECT_EQ(kLine.substr(0, 32), shot_.RowText(11).substr(0, 32));
  EXPECT_EQ(4, shot_.cursor_col);
  EXPECT_EQ(5, shot_.cursor_row);
}

TEST_F(ChatTest, CallersEscAndFormFeedDoNotEndOrClear) {
  GoRemote(2400);
  console_.Type("sysop");
  line_->Feed(
      "a\x1b"
      "b\f c");
  ThenSysopTypes("\x1b");
  ChatMode();
  EXPECT_EQ("sysop", ShotRow(1));
  EXPECT_EQ(
      "a\x1b"
      "b c",
      ShotRow(12));
  EXPECT_EQ('\xCD', static_cast<char>(shot_.At(1, 11).ch));
}

// A caller's terminal sends cursor keys as escape sequences and Backspace as DEL: in either chat
// a cursor key types nothing and DEL rubs out as backspace does.
TEST_F(ChatTest, CallersCursorKeysTypeNothingAndDelRubsOut) {
  GoRemote(2400);
  line_->Feed("ab\x1b[Dc\x7f\x1bOAd");
  ThenSysopTypes("\x1b");
  ChatMode();
  EXPECT_EQ("abd", ShotRow(12));

  Call.AnsiEnabled = false;
  ThenSysopTypes("", "Chat mode entered");
  ThenCallerSends("yo\x1b[A\x7fu");
  ThenSysopTypes("\x1b");
  TakeSent();
  ChatMode();
  EXPECT_NE(std::string::npos, TakeSent().find("yo\bu\r\nChat mode ended"));
}

TEST_F(ChatTest, SplitScreenForACallerWhoseTerminalAnswersTheProbe) {
  GoRemote(2400);
  DrawPicture();
  Call.AnsiEnabled = false;
  ThenCallerSends("\x1b[24;80R");
  ThenSysopTypes("ok", " Chat Mode ");
  ThenSysopTypes("\x1b", "ok");
  ChatMode();
  EXPECT_EQ("ok", ShotRow(1));
  EXPECT_FALSE(Call.AnsiEnabled);
  std::string sent = TakeSent();
  EXPECT_EQ(0u, sent.find("\x1b[6n\b \b\b \b\b \b\b \b\f\x1b[11;1H"));
  // Light grey is left on the caller's side before the picture comes back without colours.
  EXPECT_NE(std::string::npos, sent.find("ok\x1b[0;37;40m\fBefore the chat   "));
}

TEST_F(ChatTest, LineChatForACallerWithoutAnsi) {
  GoRemote(2400);
  DrawPicture();
  Call.AnsiEnabled = false;
  ThenSysopTypes("hi\r", "Chat mode entered");
  ThenCallerSends("yo");
  ThenSysopTypes("\x1b");
  int64_t start = clock_.NowMs();
  ChatMode();
  EXPECT_GE(clock_.NowMs() - start, 2900 + 1000);  // the probe's 54 ticks, the closing 1 s
  const std::string expected =
      "\x1b[6n\b \b\b \b\b \b\b \b\r\nChat mode entered..........\r\n\r\nhi\r\n\r\nyo"
      "\r\nChat mode ended..........\r\n\fBefore the chat     ";
  EXPECT_EQ(expected, TakeSent().substr(0, expected.size()));
  EXPECT_FALSE(Call.InChat);
  // Without ANSI the caller's screen cannot be positioned, the local one comes back whole.
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(before_.RowText(row), LocalScreen.RowText(row));
}

// Both sides' keys go the same way: Enter ends the line with an empty one after it, a space and
// a backspace (the caller's DEL among them) go out as they are.
TEST_F(ChatTest, LineChatTakesTheSameKeysFromBothSides) {
  GoRemote(2400);
  Call.AnsiEnabled = false;
  ThenSysopTypes("ab\b c\r", "Chat mode entered");
  ThenCallerSends("xy\x7f z\r", "a c");
  ThenSysopTypes("\x1b", "x z");
  TakeSent();
  ChatMode();
  std::string sent = TakeSent();
  EXPECT_NE(std::string::npos, sent.find("ab\b c\r\n\r\nxy\b z\r\n\r\n\r\nChat mode ended"))
      << sent;
}

TEST_F(ChatTest, LineChatWrapKeepsTheSpace) {
  GoRemote(2400);
  Call.AnsiEnabled = false;
  ThenSysopTypes(std::string(74, 'a') + " hello", "Chat mode entered");
  ThenSysopTypes("\x1b");
  TakeSent();
  ChatMode();
  EXPECT_EQ(std::string(74, 'a'), ShotRow(4));
  EXPECT_EQ("hello", ShotRow(5));
  std::string sent = TakeSent();
  EXPECT_NE(std::string::npos,
            sent.find(std::string(74, 'a') + " hell\b \b\b \b\b \b\b \b \r\nhello"));
}

// The line chat redraws the status line once a minute, across midnight too.
TEST_F(ChatTest, LineChatRedrawsTheStatusLineEveryMinutePastMidnight) {
  GoRemote(2400);
  Call.AnsiEnabled = false;
  clock_.SetTimeOfDay(23 * 3600 + 59 * 60 + 30);
  Call.LogonTime = TimeOfDay() - (4 * 60 + 50);  // on for 4 minutes 50 seconds
  ThenSysopTypes("\x1b", "Time On  :   5");
  EXPECT_EQ(-1, RunUntilEnd(ChatMode));
  EXPECT_EQ("Time On  :   5", shot_.RowText(24).substr(65, 14));
  EXPECT_LT(TimeOfDay(), 60);  // the minute passed midnight
}

TEST_F(ChatTest, LineChatFormFeedClearsBothScreens) {
  GoRemote(2400);
  Call.AnsiEnabled = false;
  ThenCallerSends("\fnew", "Chat mode entered");
  ThenSysopTypes("\x1b", "new");
  TakeSent();
  ChatMode();
  EXPECT_EQ("new", ShotRow(1));
  EXPECT_NE(std::string::npos, TakeSent().find("\r\n\r\n\fnew"));
}

// A hang-up in the split screen ends the chat and the call at its next look at the line, with
// the carrier-loss message, without the sysop typing (the fixture's wait limit ends a chat that
// goes on waiting with 99).
TEST_F(ChatTest, SplitScreenHangUpEndsTheCallAtOnce) {
  GoRemote(2400);
  Call.AnsiEnabled = true;
  int waits_at_hang_up = 0;
  Then(
      [this, &waits_at_hang_up] {
        line_->carrier = false;
        waits_at_hang_up = waits_;
      },
      "Chat Mode");
  EXPECT_EQ(0, RunUntilEnd(ChatMode));
  EXPECT_LE(waits_ - waits_at_hang_up, 1);
  EXPECT_NE(std::string::npos,
            LocalScreen.DebugDump().find("Loss of Carrier Detected!  Returning to BBS!"));
}

TEST_F(ChatTest, LineChatEndsSilentlyOnCarrierLoss) {
  GoRemote(2400);
  Call.AnsiEnabled = false;
  Then([this] { line_->carrier = false; }, "Chat mode entered");
  EXPECT_EQ(0, RunUntilEnd(ChatMode));
  EXPECT_EQ(std::string::npos, LocalScreen.DebugDump().find("Carrier"));
}

// The split screen switches ANSI on for a caller without it whose terminal answered the probe.
// An ending inside it (a hang-up, F9, the time running out) undoes the switch before the
// shutdown, so that the closing notice reaches the caller in the caller's own setting.
TEST_F(ChatTest, AnEndingInsideTheSplitScreenShutsDownWithTheCallersAnsiSetting) {
  struct Case {
    const char* name;
    bool caller_ansi;
    std::function<void()> end;
    bool notice;  // the caller is still there to read the closing notice
  };
  const Case cases[] = {
      {"hang-up, ANSI off", false, [this] { line_->carrier = false; }, false},
      {"F9, ANSI off", false, [this] { console_.PressExtended(kScanF9); }, true},
      {"time up, ANSI off", false,
       [this] {
         Call.TimeLimit = 0;
         console_.Type("x");
       },
       true},
      {"F9, ANSI on", true, [this] { console_.PressExtended(kScanF9); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoRemote(2400);
    steps_.clear();
    Call.AnsiEnabled = c.caller_ansi;
    Call.TimeLimit = 30;
    bool ansi_at_shutdown = !c.caller_ansi;
    bool in_chat_at_shutdown = true;
    std::string shutdown_sent;
    RegisterShutdown([&] {
      ansi_at_shutdown = Call.AnsiEnabled;
      in_chat_at_shutdown = Call.InChat;
      TakeSent();
      DoorShutdown();
      shutdown_sent = TakeSent();
    });
    if (!c.caller_ansi) ThenCallerSends("\x1b[24;80R");
    Then(c.end, " Chat Mode ");

    EXPECT_EQ(0, RunUntilEnd(ChatMode));
    EXPECT_EQ(c.caller_ansi, ansi_at_shutdown);
    EXPECT_FALSE(in_chat_at_shutdown);
    EXPECT_EQ(c.caller_ansi, Call.AnsiEnabled);
    EXPECT_FALSE(Call.InChat);
    EXPECT_EQ(c.notice, shutdown_sent.find("Thank you for using BoardKeep!") != std::string::npos)
        << shutdown_sent;
    EXPECT_EQ(c.caller_ansi, shutdown_sent.find('\x1b') != std::string::npos) << shutdown_sent;
  }
}

// ---- The shell ----

class ShellTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    for (const char* var : {"COMSPEC", "SHELL"}) {
      const char* value = std::getenv(var);
      saved_env_.push_back({var, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(var);
    }
  }
  void TearDown() override {
    for (const auto& [var, value] : saved_env_) {
      if (value) {
        setenv(var.c_str(), value->c_str(), 1);
      } else {
        unsetenv(var.c_str());
      }
    }
    ChatTest::TearDown();
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(ShellTest, RunsTheShellInTheWorkingFolderAndRestoresTheScreens) {
  GoRemote(2400);
  setenv("COMSPEC", "/usr/bin/env", 1);
  DrawPicture();
  std::string shown_during_run;
  programs_.on_run = [&](const FakePrograms::Call&) { shown_during_run = Row(1); };
  const fs::path door_dir = fs::current_path();
  DosShell();
  ASSERT_EQ(1u, programs_.calls.size());
  EXPECT_EQ("/usr/bin/env", programs_.calls[0].path);
  EXPECT_TRUE(programs_.calls[0].args.empty());
  EXPECT_EQ(1, console_.suspends);
  EXPECT_EQ("Type EXIT to return to the door.....", shown_during_run);
  // The shell starts in the working folder; the door itself stays where it was.
  EXPECT_EQ(dir_.string(), programs_.calls[0].folder);
  EXPECT_EQ(door_dir, fs::current_path());
  std::string sent = TakeSent();
  EXPECT_EQ(0u, sent.find("\x1b[0;1;33;40m\x1b[0;37;40m\r\n\x1b[0;1;33;40m"
                          "Your sysop has dropped to DOS.....\x1b[0;37;40m\r\n"));
  EXPECT_EQ(std::string::npos, sent.find("Type EXIT"));  // the note is the sysop's alone
  ExpectPictureBack();
}

TEST_F(ShellTest, ShellProgramChoice) {
  struct Case {
    const char* comspec;
    const char* shell;
    const char* expected;
  };
  const Case cases[] = {
      {"/bin/dash", "/bin/bash", "/bin/dash"},
      {nullptr, "/bin/bash", "/bin/bash"},
      {"", "/bin/bash", "/bin/bash"},
      {nullptr, nullptr, "/bin/sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    programs_.calls.clear();
    c.comspec ? setenv("COMSPEC", c.comspec, 1) : unsetenv("COMSPEC");
    c.shell ? setenv("SHELL", c.shell, 1) : unsetenv("SHELL");
    DosShell();
    ASSERT_EQ(1u, programs_.calls.size());
    EXPECT_EQ(c.expected, programs_.calls[0].path);
  }
}

TEST_F(ShellTest, ShellGetsTheSysopsTerminal) {
  WriteFileBytes(dir_ / "tty", "");
  FileTerminalConsole console((dir_ / "tty").string());
  Env.console = &console;
  int access_mode = -1;
  programs_.on_run = [&](const FakePrograms::Call& call) {
    if (call.stdio_fd >= 0) access_mode = fcntl(call.stdio_fd, F_GETFL) & O_ACCMODE;
  };
  DosShell();
  ASSERT_EQ(1u, programs_.calls.size());
  EXPECT_GE(programs_.calls[0].stdio_fd, 0);
  EXPECT_EQ(O_RDWR, access_mode);
  EXPECT_EQ(1, console.suspends);
  EXPECT_EQ(1, console.resumes);
  EXPECT_EQ("Type EXIT to return to the door.....\r\n", ReadFileBytes(dir_ / "tty"));
  // The descriptor is the door's to close once the shell is back.
  EXPECT_EQ(-1, fcntl(programs_.calls[0].stdio_fd, F_GETFL));
}

// The door has its terminal back before the shutdown draws on it, however the call ends.
TEST_F(ShellTest, AnEndingWhileTheShellRunsResumesTheConsoleFirst) {
  WriteFileBytes(dir_ / "tty", "");
  FileTerminalConsole console((dir_ / "tty").string());
  Env.console = &console;
  int resumes_at_shutdown = -1;
  RegisterShutdown([&] { resumes_at_shutdown = console.resumes; });
  programs_.on_run = [](const FakePrograms::Call&) { EndProgram(4); };
  EXPECT_EQ(4, RunUntilEnd(DosShell));
  EXPECT_EQ(1, console.suspends);
  EXPECT_EQ(1, resumes_at_shutdown);
  EXPECT_EQ(1, console.resumes);
}

TEST_F(ShellTest, HeadlessConsoleRunsNothing) {
  FileTerminalConsole console("");
  console.headless = true;
  Env.console = &console;
  GoRemote(2400);
  DrawPicture();
  DosShell();
  EXPECT_TRUE(programs_.calls.empty());
  EXPECT_EQ(0, console.suspends);
  EXPECT_NE(std::string::npos, TakeSent().find("Your sysop has dropped to DOS....."));
  ExpectPictureBack();
}

TEST_F(ShellTest, ShellThatFailsToStartIsIgnored) {
  programs_.result = -1;
  DrawPicture();
  DosShell();
  EXPECT_EQ(1u, programs_.calls.size());
  ExpectPictureBack();
}

TEST_F(ShellTest, LostWorkingDirectoryEndsWithItsErrorCode) {
  fs::create_directory(dir_ / "work");
  Env.working_folder = (dir_ / "work").string();
  programs_.on_run = [&](const FakePrograms::Call&) { fs::remove(dir_ / "work"); };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(3, RunUntilEnd(DosShell));
  EXPECT_EQ((dir_ / "work").string() + ": chdir error (3)\n",
            ::testing::internal::GetCapturedStderr());
}

TEST_F(ShellTest, ShellFromInsideAChatKeepsBothCopies) {
  DrawPicture();
  console_.Type("chat");
  Then([this] { console_.PressExtended(kScanAltD); });
  ThenSysopTypes("\x1b");
  ChatMode();
  EXPECT_EQ(1u, programs_.calls.size());
  // The shell gave the chat screen back, so the chat's text was there when ESC came.
  EXPECT_EQ("chat", ShotRow(1));
  EXPECT_EQ('\xCD', static_cast<char>(shot_.At(1, 11).ch));
  ExpectPictureBack();
}

}  // namespace
}  // namespace bk
