// DOOR32.SYS and the lines a Linux BBS names for the door: the call read from the file, the line
// its comm type and handle give (an open socket handle is a raw line, a missing one standard
// input and output), and a line named outright (BOARDKEEP_LINE) with the remote-at-speed-0 rule.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "tests/unit/door_test.h"
#include "tests/unit/runtime/drop_file_facts_printer.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// A descriptor that is open for the whole test run, standing for the socket a BBS hands down.
std::string OpenHandle() {
  static const int fd = [] {
    int fds[2];
    return pipe(fds) == 0 ? fds[0] : -1;
  }();
  return std::to_string(fd);
}

// A descriptor number that is not open in the test process.
constexpr const char* kClosedHandle = "987";

// A DOOR32.SYS: comm type, handle, speed, BBS name, user record, real name, alias, level, minutes
// left, emulation, node.
std::vector<std::string> Door32Lines(const std::string& handle = OpenHandle()) {
  return {"2",  handle, "38400", "Synchronet 3.19", "12", "Ann Reader", "AnnR", "50",
          "45", "1",    "3"};
}

std::string RawLine() { return "fd:" + OpenHandle(); }

class Door32Test : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    fs::create_directory(dir_ / "node1");
    Env.open_line = [this](int port) {
      opened_.push_back("COM" + std::to_string(port));
      return std::unique_ptr<SerialDevice>();
    };
    Env.open_line_name = [this](const std::string& line_name) {
      opened_.push_back(line_name);
      if (refused_.contains(line_name)) return std::unique_ptr<SerialDevice>();
      auto device = std::make_unique<FakeSerialDevice>();
      line_ = device.get();
      return std::unique_ptr<SerialDevice>(std::move(device));
    };
  }

  void TearDown() override {
    SetCommandLine({});
    DoorTest::TearDown();
  }

  void WriteConfig(const std::string& type, const std::string& rate = "0") {
    WriteFileBytes(dir_ / "bk.cfg",
                   type + "\r\nnode1\r\nThe Board\r\nThe Sysop\r\n" + rate + "\r\n");
  }

  void WriteDrop(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFileBytes(dir_ / "node1" / name, text);
  }

  int Startup() {
    SetCommandLine({"bk.cfg"});
    return RunUntilEnd(DoorStartup);
  }

  std::vector<std::string> opened_;  // the lines asked for, in order
  std::set<std::string> refused_;    // line_names whose line does not open
};

struct Door32Case {
  const char* name;
  size_t line;  // 1-based; 0 changes nothing
  const char* text;
  std::string user;
  bool ansi;
  int32_t baud;
  std::string line_name;
};

TEST_F(Door32Test, ReadsTheCallAndItsLine) {
  const Door32Case cases[] = {
      {"socket: the alias is the name", 0, "", "AnnR", true, 38400, RawLine()},
      {"blank alias: the real name", 7, "  ", "Ann Reader", true, 38400, RawLine()},
      {"emulation 0 is plain ASCII", 10, "0", "AnnR", false, 38400, RawLine()},
      {"emulation above 1 is ANSI too", 10, "2", "AnnR", true, 38400, RawLine()},
      {"telnet without a handle", 2, "-1", "AnnR", true, 38400, "stdio"},
      {"telnet with a handle that is not open", 2, kClosedHandle, "AnnR", true, 38400, "stdio"},
      {"serial: the handle is the port's descriptor", 1, "1", "AnnR", true, 38400, RawLine()},
      {"local: no line, no speed", 1, "0", "AnnR", true, 0, ""},
  };
  for (const Door32Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCallState();
    std::vector<std::string> lines = Door32Lines();
    if (c.line != 0) lines[c.line - 1] = c.text;
    WriteDrop("DOOR32.SYS", lines);  // found without regard to case
    WriteConfig("door32");
    SetCommandLine({"bk.cfg"});
    EXPECT_EQ(-1, RunUntilEnd(ReadDoorConfig));
    EXPECT_EQ(c.user, Call.UserName);
    EXPECT_EQ(c.ansi, Call.AnsiEnabled);
    EXPECT_EQ(c.baud, Call.BaudRate);
    EXPECT_EQ(c.line_name, Call.LineName);
    EXPECT_EQ(50, Call.SecurityLevel);
    EXPECT_EQ(45, Call.TimeLimit);
    EXPECT_EQ(0, Call.ComPort);
  }
}

TEST_F(Door32Test, TheNodeLineIsReadWhenThereIsOne) {
  struct NodeCase {
    const char* name;
    size_t lines;  // how many of the file's lines are written
    const char* node;
    int16_t read;
  };
  const NodeCase cases[] = {
      {"node 3", 11, "3", 3},
      {"a node with blanks", 11, " 14 ", 14},
      {"no line 11", 10, "", 0},
      {"line 11 not a number", 11, "three", 0},
  };
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCallState();
    std::vector<std::string> lines = Door32Lines();
    lines[10] = c.node;
    lines.resize(c.lines);
    WriteDrop("door32.sys", lines);
    WriteConfig("DOOR32");
    SetCommandLine({"bk.cfg"});
    EXPECT_EQ(-1, RunUntilEnd(ReadDoorConfig));
    EXPECT_EQ(c.read, Call.Node);
    EXPECT_EQ("AnnR", Call.UserName);
  }
}

TEST_F(Door32Test, BrokenFilesEndWithAMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* message;
  };
  std::vector<std::string> short_file = Door32Lines();
  short_file.resize(8);
  std::vector<std::string> bad_type = Door32Lines();
  bad_type[0] = "3";
  std::vector<std::string> not_a_number = Door32Lines();
  not_a_number[1] = "socket";
  const Case cases[] = {
      {"no file", {}, "\xFE ERROR: NODE1\\DOOR32.SYS not found!"},
      {"missing lines", short_file, "\xFE ERROR reading from file: NODE1\\DOOR32.SYS!"},
      {"a comm type it does not know", bad_type,
       "\xFE ERROR reading from file: NODE1\\DOOR32.SYS!"},
      {"a handle that is not a number", not_a_number,
       "\xFE ERROR reading from file: NODE1\\DOOR32.SYS!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetLocalScreen();
    fs::remove(dir_ / "node1" / "DOOR32.SYS");
    if (!c.lines.empty()) WriteDrop("DOOR32.SYS", c.lines);
    const DropFileRead read = ReadDoor32Sys("node1\\");
    ASSERT_TRUE(read.error);
    EXPECT_EQ(c.message, "\xFE" + read.error->message);
    EXPECT_FALSE(read.facts.line);  // a broken file names no line
    Call.DropPath = "node1\\";
    EXPECT_EQ(0, RunUntilEnd([] { ApplyDropFile(ReadDoor32Sys(Call.DropPath)); }));
    EXPECT_EQ(c.message, Row(1));
    EXPECT_EQ("", Call.LineName);
  }
}

// The reader gives the comm type and handle as they stand; whether a handle is open is a matter
// for the start-up that applies them. No DOOR32.SYS call has a COM port, and a local one no speed.
TEST_F(Door32Test, TheFileGivesItsCommTypeAndHandle) {
  const struct {
    const char* type;
    const char* handle;
    int32_t baud;
  } cases[] = {{"2", "5", 38400}, {"2", "-1", 38400}, {"1", kClosedHandle, 38400}, {"0", "7", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "/" + c.handle);
    std::vector<std::string> lines = Door32Lines(c.handle);
    lines[0] = c.type;
    WriteDrop("DOOR32.SYS", lines);
    const DropFileRead read = ReadDoor32Sys("node1\\");
    EXPECT_FALSE(read.error);
    DropFileFacts want;
    want.line = DropFileFacts::Door32Line{std::stoi(c.type), std::stoi(c.handle)};
    want.com_port = 0;
    want.baud_rate = c.baud;
    want.user_name = "AnnR";
    want.security_level = 50;
    want.time_limit = 45;
    want.ansi_enabled = true;
    want.node = 3;
    EXPECT_EQ(want, read.facts);
  }
}

TEST_F(Door32Test, SocketHandleOpensARawLine) {
  WriteConfig("DOOR32");
  std::vector<std::string> lines = Door32Lines();
  lines[2] = "0";  // BBSes that pass a socket often write no speed
  WriteDrop("door32.sys", lines);
  EXPECT_EQ(-1, Startup());
  EXPECT_EQ(std::vector<std::string>{RawLine()}, opened_);
  EXPECT_TRUE(RemoteMode());
  EXPECT_EQ(38400, Call.BaudRate);
  EXPECT_NE(std::string::npos, LocalScreen.RowText(24).find("AnnR"));
}

TEST_F(Door32Test, HandleThatIsNotOpenRunsOnStandardIo) {
  WriteConfig("DOOR32", "19200");
  WriteDrop("door32.sys", Door32Lines(kClosedHandle));
  EXPECT_EQ(-1, Startup());
  EXPECT_EQ((std::vector<std::string>{"stdio"}), opened_);
  EXPECT_TRUE(PortOpen());
  EXPECT_EQ(38400, Call.BaudRate);
  EXPECT_EQ(19200, line_->speed);  // the locked rate sets the line
}

TEST_F(Door32Test, HandleThatDoesNotOpenEndsTheStartup) {
  WriteConfig("DOOR32");
  std::vector<std::string> lines = Door32Lines();
  lines[0] = "1";
  WriteDrop("door32.sys", lines);
  refused_ = {RawLine()};
  EXPECT_EQ(0, Startup());  // the local screen shows why
  EXPECT_EQ(std::vector<std::string>{RawLine()}, opened_);
  EXPECT_EQ("\xFE ERROR: Unable to open the caller's line '" + RawLine() + "'!", Row(1));
  EXPECT_FALSE(PortOpen());
}

TEST_F(Door32Test, LineIsPeekedForTheConsoleChoice) {
  WriteDrop("door32.sys", Door32Lines());
  WriteConfig("Door32");
  SetCommandLine({"bk.cfg"});
  EXPECT_EQ(RawLine(), DropFileLineName());
  SetCommandLine({"bk.cfg", "/L"});
  EXPECT_EQ("", DropFileLineName());
  WriteConfig("GAP");
  SetCommandLine({"bk.cfg"});
  EXPECT_EQ("", DropFileLineName());
  SetCommandLine({"missing.cfg"});
  EXPECT_EQ("", DropFileLineName());
  // A FIFO in the drop file's place is a file that cannot be read, which may name the door's own
  // terminal; the look never waits at its open.
  WriteConfig("Door32");
  SetCommandLine({"bk.cfg"});
  fs::remove(dir_ / "node1" / "door32.sys");
  ASSERT_EQ(0, mkfifo((dir_ / "node1" / "door32.sys").c_str(), 0600));
  EXPECT_EQ("stdio", DropFileLineName());
  EXPECT_EQ("", Row(1));  // all of it without a word on the screen
}

// A DOOR32.SYS that cannot be read yet may name the door's own terminal: the console choice is
// told "stdio". One that names no line (a local call) stays "".
TEST_F(Door32Test, UnreadableDoor32SysMayBeStandardIo) {
  WriteConfig("DOOR32");
  SetCommandLine({"bk.cfg"});
  EXPECT_EQ("stdio", DropFileLineName());  // no door32.sys in the folder
  WriteDrop("door32.sys", {"x"});
  EXPECT_EQ("stdio", DropFileLineName());
  std::vector<std::string> lines = Door32Lines();
  lines[0] = "0";
  WriteDrop("door32.sys", lines);
  EXPECT_EQ("", DropFileLineName());
  EXPECT_EQ("", Row(1));
}

TEST(Door32LineNameTest, CommTypesAndHandles) {
  const int open = std::stoi(OpenHandle());
  const int closed = std::stoi(kClosedHandle);
  EXPECT_EQ("", Door32LineName(0, open));  // WWIV's local type, whatever the handle
  EXPECT_EQ(RawLine(), Door32LineName(1, open));
  EXPECT_EQ("", Door32LineName(1, -1));
  EXPECT_EQ(RawLine(), Door32LineName(2, open));  // the BBS has done the telnet: raw bytes
  EXPECT_EQ("fd:0", Door32LineName(2, 0));        // the terminal the door runs on
  EXPECT_EQ("stdio", Door32LineName(2, -1));
  EXPECT_EQ("stdio", Door32LineName(2, closed));
  EXPECT_EQ("", Door32LineName(9, open));
  EXPECT_EQ(&ReadDoor32Sys, FindDropFileReader("DOOR32"));
}

// ---- A line named outright ----

// A DOOR.SYS as a BBS writes it for a telnet node.
std::vector<std::string> DoorSysLines(const std::string& port, const std::string& speed) {
  std::vector<std::string> lines(38, "0");
  lines[0] = port;
  lines[1] = speed;
  lines[9] = "TOM TELNET";
  lines[14] = "20";
  lines[18] = "30";
  lines[19] = "GR";
  return lines;
}

TEST_F(Door32Test, NamedLineIsTheCallersWhateverPortTheDropFileNames) {
  struct Case {
    const char* name;
    std::string port, speed, locked;
    int32_t baud, line_speed;
  };
  const Case cases[] = {
      {"COM0 at 0: remote at 38400", "COM0:", "0", "0", 38400, 38400},
      {"COM0 at 0 with a locked rate", "COM0:", "0", "57600", 57600, 57600},
      {"COM1 with a speed keeps it", "COM1:", "2400", "0", 2400, 2400},
  };
  Env.named_line = "stdio";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosePort();
    ResetCallState();
    opened_.clear();
    WriteConfig("GAP", c.locked);
    WriteDrop("DOOR.SYS", DoorSysLines(c.port, c.speed));
    EXPECT_EQ(-1, Startup());
    EXPECT_EQ(std::vector<std::string>{"stdio"}, opened_);
    EXPECT_TRUE(RemoteMode());
    EXPECT_EQ(c.baud, Call.BaudRate);
    ASSERT_NE(nullptr, line_);
    EXPECT_EQ(c.line_speed, line_->speed);
  }
}

TEST_F(Door32Test, NamedLineWinsOverTheDoor32Handle) {
  Env.named_line = "fd:0";
  WriteConfig("DOOR32");
  WriteDrop("door32.sys", Door32Lines());
  EXPECT_EQ(-1, Startup());
  EXPECT_EQ(std::vector<std::string>{"fd:0"}, opened_);
}

TEST_F(Door32Test, NamedLineThatDoesNotOpenEndsTheStartupAndLocalLogonsOpenNone) {
  Env.named_line = "/dev/nowhere";
  refused_ = {"/dev/nowhere"};
  WriteConfig("GAP");
  WriteDrop("DOOR.SYS", DoorSysLines("COM0:", "0"));
  EXPECT_EQ(0, Startup());
  EXPECT_EQ(std::vector<std::string>{"/dev/nowhere"}, opened_);
  EXPECT_EQ("\xFE ERROR: Unable to open the caller's line '/dev/nowhere'!", Row(1));
  EXPECT_FALSE(RemoteMode());

  // A local logon opens no line at all.
  opened_.clear();
  ResetCallState();
  refused_.clear();
  console_.Type("Sysop\r");
  SetCommandLine({"bk.cfg", "/L"});
  EXPECT_EQ(-1, RunUntilEnd(DoorStartup));
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(RemoteMode());
}

TEST_F(Door32Test, WithoutANamedLineCom0StaysLocal) {
  WriteConfig("GAP");
  WriteDrop("DOOR.SYS", DoorSysLines("COM0:", "0"));
  EXPECT_EQ(-1, Startup());
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(RemoteMode());
}

}  // namespace
}  // namespace bk
