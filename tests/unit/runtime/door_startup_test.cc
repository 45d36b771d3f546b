// Start-up from a real configuration file and drop file in a temporary folder, through the fake
// console, clock and line; and the shutdown's closing notice, port release and status bar.
#include "door/runtime/door_startup.h"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/base/ending.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

class DoorStartupTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    fs::create_directory(dir_ / "node1");
    Env.open_line = [this](int port) {
      opened_port_ = port;
      if (!line_available_) return std::unique_ptr<SerialDevice>();
      auto device = std::make_unique<FakeSerialDevice>();
      line_ = device.get();
      return std::unique_ptr<SerialDevice>(std::move(device));
    };
    // A test that waits for keys it never gets ends instead of hanging.
    clock_.on_wait = [this] {
      if (++waits_ > 100000) EndProgram(99);
    };
  }

  void TearDown() override {
    SetCommandLine({});
    DoorTest::TearDown();
  }

  void WriteConfig(const std::string& type, const std::string& drop_path,
                   const std::string& rate = "0") {
    WriteFileBytes(dir_ / "bk.cfg",
                   type + "\r\n" + drop_path + "\r\nThe Board\r\nThe Sysop\r\n" + rate + "\r\n");
  }

  // A DOOR.SYS for a caller on `port` at `speed`.
  void WriteDoorSys(const std::string& port = "COM1:", const std::string& speed = "2400") {
    std::string text = port + "\r\n" + speed + "\r\n";
    for (int line = 3; line <= 38; ++line) {
      std::string item = std::to_string(line);
      if (line == 10) item = "CAROL CALLER";
      if (line == 15) item = "20";
      if (line == 19) item = "50";
      if (line == 20) item = "GR";
      text += item + "\r\n";
    }
    WriteFileBytes(dir_ / "node1" / "DOOR.SYS", text);
  }

  int Startup(std::vector<std::string> params) {
    SetCommandLine(std::move(params));
    return RunUntilEnd(DoorStartup);
  }

  // Runs the registered shutdown, as an ending does.
  int EndNow(int code) {
    return RunUntilEnd([code] { EndProgram(code); });
  }

  std::string Screen() const { return LocalScreen.DebugDump(); }

  int opened_port_ = -1;
  bool line_available_ = true;
  int waits_ = 0;
};

TEST_F(DoorStartupTest, RemoteCallFromDoorSys) {
  WriteConfig("gap", "node1");
  WriteDoorSys();
  clock_.SetTimeOfDay(10 * 3600 + 30 * 60 + 5);
  EXPECT_EQ(-1, Startup({"bk.cfg"}));
  EXPECT_TRUE(Call.ConfigRead);
  EXPECT_EQ("node1\\", Call.DropPath);
  EXPECT_EQ("CAROL CALLER", Call.UserName);
  EXPECT_EQ(1, opened_port_);
  ASSERT_NE(nullptr, line_);
  EXPECT_EQ(2400, line_->speed);
  EXPECT_EQ(8, line_->data_bits);
  EXPECT_EQ(0, line_->parity);
  EXPECT_EQ(1, line_->stop_bits);
  EXPECT_EQ(2400, Call.BaudRate);
  EXPECT_TRUE(RemoteMode());
  EXPECT_EQ(10 * 3600 + 30 * 60 + 5, Call.LogonTime);
  // The screen was cleared, the window is rows 1-23 and the status bar shows the caller.
  EXPECT_EQ("", Row(1));
  EXPECT_EQ(1, WhereX());
  EXPECT_EQ(1, WhereY());
  EXPECT_NE(std::string::npos, LocalScreen.RowText(24).find("CAROL CALLER"));
  EXPECT_NE(std::string::npos, LocalScreen.RowText(25).find("(2400)"));
  EXPECT_EQ(112, LocalScreen.At(2, 24).attr);
  EXPECT_EQ(7, LocalAttribute());
  // Start-up sends nothing to the caller.
  EXPECT_EQ("", TakeSent());
}

TEST_F(DoorStartupTest, TrailingBackslashIsAddedOnce) {
  fs::create_directories(dir_ / "drive_c" / "bbs");
  WriteDoorSys("COM0:");
  fs::copy_file(dir_ / "node1" / "DOOR.SYS", dir_ / "drive_c" / "bbs" / "door.sys");
  for (const char* path : {"C:\\BBS", "C:\\BBS\\"}) {
    SCOPED_TRACE(path);
    ResetCallState();
    WriteConfig("GAP", path);
    EXPECT_EQ(-1, Startup({"bk.cfg"}));
    EXPECT_EQ("C:\\BBS\\", Call.DropPath);
  }
}

TEST_F(DoorStartupTest, LockedRateSetsTheLineAndKeepsTheCallersSpeed) {
  WriteConfig("GAP", "node1", "19200");
  WriteDoorSys("COM2:", "2400");
  EXPECT_EQ(-1, Startup({"bk.cfg"}));
  EXPECT_EQ(2, opened_port_);
  ASSERT_NE(nullptr, line_);
  EXPECT_EQ(19200, line_->speed);
  EXPECT_EQ(2400, Call.BaudRate);
  EXPECT_EQ(19200, Call.LockedRate);
  EXPECT_NE(std::string::npos, LocalScreen.RowText(25).find("(2400)"));
}

TEST_F(DoorStartupTest, LockedRateIsShownBeforeTheScreenIsPrepared) {
  WriteConfig("GAP", "node1", "19200");
  WriteDoorSys();
  SetCommandLine({"bk.cfg"});
  EXPECT_EQ(-1, RunUntilEnd(ReadDoorConfig));
  EXPECT_EQ("\xFE Serial port locked at: 19200", Row(1));
}

TEST_F(DoorStartupTest, NoPortMeansLocalMode) {
  struct Case {
    const char* name;
    std::string port;
    bool line_available;
  };
  const Case cases[] = {
      {"drop file names port 0", "COM0:", true},
      {"drop file names no port", "", true},
      {"the line does not open", "COM1:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosePort();
    ResetCallState();
    line_available_ = c.line_available;
    WriteConfig("GAP", "node1");
    WriteDoorSys(c.port, "9600");
    EXPECT_EQ(-1, Startup({"bk.cfg"}));
    EXPECT_FALSE(PortOpen());
    EXPECT_EQ(0, Call.BaudRate);
    EXPECT_NE(std::string::npos, LocalScreen.RowText(25).find("(LOCAL)"));
  }
}

TEST_F(DoorStartupTest, LocalLogonAsksUntilANameIsTyped) {
  WriteConfig("GAP", "node1", "19200");
  console_.Type("\r");
  console_.Type("Sue\bm Sysop\r");
  SetCommandLine({"bk.cfg", "/l"});
  EXPECT_EQ(-1, RunUntilEnd(ReadDoorConfig));
  EXPECT_EQ("Sum Sysop", Call.UserName);
  EXPECT_EQ("\xFE Local Logon", Row(1));
  EXPECT_EQ("\xFE Please enter your name:", Row(2));
  EXPECT_EQ("\xFE Please enter your name: Sum Sysop", Row(3));
  // No drop file read, no locked-rate line; the drop path stays as the file gave it.
  EXPECT_EQ("node1", Call.DropPath);
  EXPECT_EQ("", Row(4));
  EXPECT_EQ(0, Call.BaudRate);
  EXPECT_EQ(60, Call.TimeLimit);
  EXPECT_EQ(0, Call.SecurityLevel);
}

// The name is a line typed at the keyboard: the sysop keys neither act there nor reach the name.
TEST_F(DoorStartupTest, SysopKeysDoNothingAtTheLocalNamePrompt) {
  WriteConfig("GAP", "node1");
  for (uint8_t scan : {kScanF10, kScanF9, kScanF6, kScanF7, kScanHome, kScanAltD}) {
    console_.PressExtended(scan);
  }
  console_.Type("Sam\r");
  EXPECT_EQ(-1, Startup({"bk.cfg", "/L"}));
  EXPECT_EQ("Sam", Call.UserName);
  EXPECT_EQ(60, Call.TimeLimit);
  EXPECT_FALSE(Call.StatusHelp);
  EXPECT_FALSE(Call.InChat);
  EXPECT_TRUE(programs_.calls.empty()) << "the shell ran";
  EXPECT_EQ(std::string::npos, Screen().find("Chat")) << Screen();
  EXPECT_NE(std::string::npos, LocalScreen.RowText(25).find("Time Left : 60")) << Screen();
}

TEST_F(DoorStartupTest, LocalLogonRunsLocalWithNoPort) {
  WriteConfig("GAP", "node1");
  console_.Type("Sysop\r");
  EXPECT_EQ(-1, Startup({"bk.cfg", "/L"}));
  EXPECT_EQ(-1, opened_port_);
  EXPECT_FALSE(RemoteMode());
  EXPECT_NE(std::string::npos, LocalScreen.RowText(24).find("Sysop"));
}

TEST_F(DoorStartupTest, LocalLogonWithoutAConsoleEndsInsteadOfWaiting) {
  WriteConfig("GAP", "node1");
  std::unique_ptr<Console> headless = NewHeadlessConsole();
  Env.console = headless.get();
  // A wait for a name would run into the fixture's wait limit and end with 99.
  testing::internal::CaptureStderr();
  EXPECT_EQ(1, Startup({"bk.cfg", "/L"}));
  EXPECT_EQ("boardkeep: ERROR: Local logon needs the sysop's console!\n",
            testing::internal::GetCapturedStderr());
  EXPECT_NE(std::string::npos, Screen().find(" ERROR: Local logon needs the sysop's console!"));
  Env.console = &console_;
}

// Every start-up failure also goes to standard error as one plain line, for the BBS's log. With
// no local screen to show it the exit code is 1, so that the log does not read a normal ending.
TEST_F(DoorStartupTest, StartupFailuresReachStandardErrorAndExitOneWithoutAScreen) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::string config;
    std::string line;
  };
  const Case cases[] = {
      {"no parameter", {}, "", "boardkeep: ERROR: Config file name not specified on command line!"},
      {"missing configuration",
       {"nothere.cfg"},
       "",
       "boardkeep: ERROR: Unable to open file 'nothere.cfg'!"},
      {"unknown type",
       {"bk.cfg"},
       "Maximus\r\nnode1\r\nB\r\nS\r\n0\r\n",
       "boardkeep: Error in configuration--invalid BBS type 'MAXIMUS'!"},
      {"missing drop file",
       {"bk.cfg"},
       "GAP\r\nnode1\r\nB\r\nS\r\n0\r\n",
       "boardkeep: ERROR: NODE1\\DOOR.SYS not found!"},
      {"missing drop file in a Linux folder",
       {"bk.cfg"},
       "GAP\r\n" + (dir_ / "Node1").string() + "\\\r\nB\r\nS\r\n0\r\n",
       "boardkeep: ERROR: " + (dir_ / "Node1").string() + "/DOOR.SYS not found!"},
      {"interrupt line", {"bk.cfg", "16"}, "", "boardkeep: ERROR: Invalid Nonstandard IRQ!"},
  };
  std::unique_ptr<Console> headless = NewHeadlessConsole();
  for (const Case& c : cases) {
    for (Console* console : {static_cast<Console*>(&console_), headless.get()}) {
      const bool screen = console == &console_;
      SCOPED_TRACE(std::string(c.name) + (screen ? ", local screen" : ", no local screen"));
      ResetLocalScreen();
      ResetCallState();
      Env.console = console;
      fs::remove(dir_ / "bk.cfg");
      if (!c.config.empty()) WriteFileBytes(dir_ / "bk.cfg", c.config);
      if (c.params.size() > 1) {
        WriteConfig("GAP", "node1");
        WriteDoorSys("COM0:");
      }
      testing::internal::CaptureStderr();
      const int code = Startup(c.params);
      EXPECT_EQ(c.line + "\n", testing::internal::GetCapturedStderr());
      EXPECT_EQ(screen ? 0 : 1, code);
      fs::remove(dir_ / "node1" / "DOOR.SYS");
    }
  }
  Env.console = &console_;
}

// A COM port the drop file names that does not open: with a local screen the call runs locally,
// as on the PC; with none, nobody would see it, so the start-up fails with its line and 1.
TEST_F(DoorStartupTest, ComPortThatDoesNotOpen) {
  WriteConfig("GAP", "node1");
  WriteDoorSys("COM2:");
  line_available_ = false;
  setenv("BOARDKEEP_COM2", "/dev/does-not-exist", 1);
  std::unique_ptr<Console> headless = NewHeadlessConsole();
  for (Console* console : {static_cast<Console*>(&console_), headless.get()}) {
    const bool screen = console == &console_;
    SCOPED_TRACE(screen ? "local screen" : "no local screen");
    ResetLocalScreen();
    ResetCallState();
    Env.console = console;
    testing::internal::CaptureStderr();
    const int code = Startup({"bk.cfg"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(2, opened_port_);
    EXPECT_FALSE(PortOpen());
    if (screen) {
      EXPECT_EQ(-1, code);  // the start-up went on
      EXPECT_EQ("", err);
      EXPECT_FALSE(RemoteMode());
    } else {
      EXPECT_EQ(1, code);
      EXPECT_EQ(
          "boardkeep: ERROR: Unable to open the caller's line COM2 ('/dev/does-not-exist')!\n",
          err);
    }
  }
  unsetenv("BOARDKEEP_COM2");
  Env.console = &console_;
}

// The interrupt line a DOS BBS passes is taken from 0 to 15 and changes nothing on the line.
TEST_F(DoorStartupTest, SecondParameterIsTheInterruptLine) {
  WriteConfig("GAP", "node1");
  WriteDoorSys();
  EXPECT_EQ(-1, Startup({"bk.cfg", "5"}));
  EXPECT_TRUE(PortOpen());
}

// Every failure of the table: its message after two BELs and the square, exit code 0, and the
// shutdown's short closing notice (the configuration was not read).
TEST_F(DoorStartupTest, ConfigurationFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::string config;
    std::string message;
  };
  const Case cases[] = {
      {"no parameter", {}, "", "\xFE ERROR: Config file name not specified on command line!"},
      {"missing file", {"nothere.cfg"}, "", "\xFE ERROR: Unable to open file 'nothere.cfg'!"},
      {"rate not a number",
       {"bk.cfg"},
       "GAP\r\nnode1\r\nB\r\nS\r\nfast\r\n",
       "\xFE Error in configuration file 'bk.cfg'!"},
      {"rate too large",
       {"bk.cfg"},
       "GAP\r\nnode1\r\nB\r\nS\r\n99999999999\r\n",
       "\xFE Error in configuration file 'bk.cfg'!"},
      {"unknown type",
       {"bk.cfg"},
       "Maximus\r\nnode1\r\nB\r\nS\r\n0\r\n",
       "\xFE Error in configuration--invalid BBS type 'MAXIMUS'!"},
      {"type with a trailing blank",
       {"bk.cfg"},
       "gap \r\nnode1\r\nB\r\nS\r\n0\r\n",
       "\xFE Error in configuration--invalid BBS type 'GAP '!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocalScreen();
    ResetCallState();
    console_.beeps = 0;
    fs::remove(dir_ / "bk.cfg");
    if (!c.config.empty()) WriteFileBytes(dir_ / "bk.cfg", c.config);
    int64_t before = clock_.NowMs();
    EXPECT_EQ(0, Startup(c.params));
    EXPECT_EQ(c.message, Row(1));
    EXPECT_EQ(2, console_.beeps);
    EXPECT_FALSE(Call.ConfigRead);
    EXPECT_EQ("Returning you to the BBS...", Row(2));
    EXPECT_EQ(2000, clock_.NowMs() - before);
  }
}

// Something other than a regular file in the configuration's place (links followed) cannot be
// read as one: the bad-configuration message at once, never a wait at the open of a FIFO. The
// console's early look at the drop file's line passes over it without a word.
TEST_F(DoorStartupTest, ConfigurationThatIsNotAFileIsABadConfiguration) {
  const std::pair<const char*, std::function<void(const fs::path&)>> kinds[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }},
      {"a link to a FIFO",
       [&](const fs::path& p) {
         ASSERT_EQ(0, mkfifo((dir_ / "real.cfg").c_str(), 0600));
         fs::create_symlink(dir_ / "real.cfg", p);
       }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  WriteDoorSys();
  for (const auto& [what, make] : kinds) {
    SCOPED_TRACE(what);
    ResetLocalScreen();
    ResetCallState();
    fs::remove_all(dir_ / "bk.cfg");
    fs::remove(dir_ / "real.cfg");
    make(dir_ / "bk.cfg");
    SetCommandLine({"bk.cfg"});
    EXPECT_EQ("", DropFileLineName());
    EXPECT_EQ("", Row(1));
    EXPECT_EQ(0, Startup({"bk.cfg"}));
    EXPECT_EQ("\xFE Error in configuration file 'bk.cfg'!", Row(1));
    EXPECT_FALSE(Call.ConfigRead);
  }
}

TEST_F(DoorStartupTest, MissingLineFiveReadsAsZero) {
  WriteFileBytes(dir_ / "bk.cfg", "GAP\r\nnode1\r\n");
  WriteDoorSys();
  EXPECT_EQ(-1, Startup({"bk.cfg"}));
  EXPECT_EQ(0, Call.LockedRate);
  EXPECT_EQ("CAROL CALLER", Call.UserName);
}

TEST_F(DoorStartupTest, InvalidInterruptLineEndsAfterTheDropFile) {
  WriteConfig("GAP", "node1");
  WriteDoorSys("COM0:");
  for (const char* irq : {"16", "-1"}) {
    SCOPED_TRACE(irq);
    ResetLocalScreen();
    EXPECT_EQ(0, Startup({"bk.cfg", irq}));
    EXPECT_EQ("CAROL CALLER", Call.UserName);
    EXPECT_EQ("\xFE ERROR: Invalid Nonstandard IRQ!", Row(1));
    EXPECT_TRUE(Call.ConfigRead);
    EXPECT_EQ("Returning you to your BBS software...", Row(2));
    EXPECT_EQ(-1, opened_port_);
  }
}

TEST_F(DoorStartupTest, DropFileFailureSkipsTheNoticeForARemoteSpeed) {
  // The speed is read before the level fails, and no port is open yet: no carrier, no notice.
  WriteConfig("GAP", "node1");
  WriteDoorSys();
  std::string text = ReadFileBytes(dir_ / "node1" / "DOOR.SYS");
  text.replace(text.find("\r\n20\r\n"), 6, "\r\nabc\r\n");
  WriteFileBytes(dir_ / "node1" / "DOOR.SYS", text);
  int64_t before = clock_.NowMs();
  EXPECT_EQ(0, Startup({"bk.cfg"}));
  EXPECT_EQ("\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS", Row(1));
  EXPECT_EQ("", Row(2));
  EXPECT_EQ(before, clock_.NowMs());
}

TEST_F(DoorStartupTest, ClosingNoticeInItsColours) {
  WriteConfig("GAP", "node1");
  WriteDoorSys();
  ASSERT_EQ(-1, Startup({"bk.cfg"}));
  TakeSent();
  int64_t before = clock_.NowMs();
  EXPECT_EQ(3, EndNow(3));  // the exit code is the ending's own
  EXPECT_EQ(2000, clock_.NowMs() - before);

  EXPECT_EQ("Returning you to your BBS software...", Row(1));
  EXPECT_EQ("Thank you for using BoardKeep!", Row(2));
  EXPECT_EQ(10, LocalScreen.At(1, 1).attr);
  EXPECT_EQ(9, LocalScreen.At(18, 1).attr);
  EXPECT_EQ(12 + 128, LocalScreen.At(27, 1).attr);
  EXPECT_EQ(10, LocalScreen.At(35, 1).attr);
  EXPECT_EQ(14, LocalScreen.At(1, 2).attr);

  // The caller got the same notice, colours and all.
  EXPECT_EQ(
      "\x1b[0;1;32;40mReturning you to \x1b[0;1;34;40myour BBS\x1b[0;5;1;31;40m software"
      "\x1b[0;1;32;40m...\x1b[0;37;40m\r\n\x1b[0;1;32;40m"
      "\x1b[0;1;33;40mThank you for using BoardKeep!\x1b[0;37;40m\r\n\x1b[0;1;33;40m"
      "\x1b[0;37;40m\x1b[0;37;40m\x1b[?25h\x1b[0m",
      line_->sent);
  // The line is released with DTR up, RTS down.
  EXPECT_TRUE(line_->closed);
  EXPECT_TRUE(line_->dtr);
  EXPECT_FALSE(line_->rts);
  EXPECT_FALSE(PortOpen());
  // The status bar is gone and the cursor waits at its first row.
  EXPECT_EQ("", Row(24));
  EXPECT_EQ("", Row(25));
  EXPECT_EQ(7, LocalScreen.At(1, 24).attr);
  EXPECT_EQ(1, WhereX());
  EXPECT_EQ(24, WhereY());
}

TEST_F(DoorStartupTest, NoNoticeAfterCarrierLoss) {
  WriteConfig("GAP", "node1");
  WriteDoorSys();
  ASSERT_EQ(-1, Startup({"bk.cfg"}));
  TakeSent();
  line_->carrier = false;
  int64_t before = clock_.NowMs();
  EXPECT_EQ(0, EndNow(0));
  EXPECT_EQ(before, clock_.NowMs());
  EXPECT_EQ("", Row(1));
  EXPECT_TRUE(line_->closed);
  EXPECT_EQ("", Row(24));
}

// The caller's terminal is handed back in its own colours with the cursor shown, as the last
// bytes of the ending; a caller without ANSI gets no escape bytes at all.
TEST_F(DoorStartupTest, CallerTerminalIsResetAtTheEnd) {
  struct Case {
    const char* name;
    bool ansi;
  };
  const Case cases[] = {{"ANSI caller", true}, {"caller without ANSI", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig("GAP", "node1");
    WriteDoorSys();
    ASSERT_EQ(-1, Startup({"bk.cfg"}));
    Call.AnsiEnabled = c.ansi;
    TakeSent();
    FakeSerialDevice* line = line_;
    EXPECT_EQ(0, EndNow(0));
    const std::string& sent = line->sent;
    if (c.ansi) {
      const std::string reset = "\x1b[?25h\x1b[0m";
      ASSERT_GE(sent.size(), reset.size());
      EXPECT_EQ(reset, sent.substr(sent.size() - reset.size()));
    } else {
      EXPECT_EQ(std::string::npos, sent.find('\x1b'));
      EXPECT_NE(std::string::npos, sent.find("Thank you"));
    }
  }
}

TEST_F(DoorStartupTest, ShutdownRunsOnceAndLocalCallsGetTheNotice) {
  WriteConfig("GAP", "node1");
  console_.Type("Sysop\r");
  ASSERT_EQ(-1, Startup({"bk.cfg", "/L"}));
  EXPECT_EQ(0, EndNow(0));
  EXPECT_EQ("Returning you to your BBS software...", Row(1));
  // A second ending finds no shutdown registered.
  ResetLocalScreen();
  EXPECT_EQ(0, EndNow(0));
  EXPECT_EQ("", Row(1));
}

}  // namespace
}  // namespace bk
