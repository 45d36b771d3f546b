// The drop-file readers on real files in a temporary BBS folder: the items each format gives, the
// reading rules of the text items, and every failure message; and the start-up step that applies
// what a reader read to the call.
#include "door/runtime/drop_files.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/local_screen.h"
#include "tests/unit/door_test.h"
#include "tests/unit/runtime/drop_file_facts_printer.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

class DropFilesTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    fs::create_directory(dir_ / "node1");
    Call.DropPath = "node1\\";
  }

  // Writes lines, each ended by `end`, as the file `name` of the BBS folder.
  void WriteLines(const std::string& name, const std::vector<std::string>& lines,
                  const std::string& end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    WriteFileBytes(dir_ / "node1" / name, text);
  }

  // Reads the BBS folder's file with a reader: a parse, with no ending to catch.
  static DropFileRead Parse(DropFileReader reader) { return reader("node1\\"); }

  // Runs a reader on Call.DropPath and applies what it read as start-up does; the exit code it
  // ended with, or -1 when it returned.
  int Read(DropFileReader reader) {
    return RunUntilEnd([&] { ApplyDropFile(reader(Call.DropPath)); });
  }

  // The whole local screen as text, for finding a message.
  std::string Screen() const { return LocalScreen.DebugDump(); }
};

// A DOOR.SYS with every line numbered; the fields the reader takes are set by the caller.
std::vector<std::string> DoorSysLines() {
  std::vector<std::string> lines(38);
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = std::to_string(i + 1);
  lines[0] = "COM2:";
  lines[1] = "19200";
  lines[9] = "JOHN DOE";
  lines[14] = "110";
  lines[18] = "45";
  lines[19] = "GR";
  return lines;
}

// The items of a DOOR.SYS as DoorSysLines writes it.
DropFileFacts DoorSysFacts() {
  DropFileFacts f;
  f.com_port = 2;
  f.baud_rate = 19200;
  f.node = 4;
  f.user_name = "JOHN DOE";
  f.security_level = 110;
  f.time_limit = 45;
  f.ansi_enabled = true;
  return f;
}

TEST_F(DropFilesTest, DoorSysGivesItsItems) {
  WriteLines("DOOR.SYS", DoorSysLines());
  const DropFileRead read = Parse(ReadDoorSys);
  EXPECT_FALSE(read.error);
  EXPECT_EQ(DoorSysFacts(), read.facts);
}

TEST_F(DropFilesTest, LineFeedsAloneReadAsCrLf) {
  WriteLines("door.sys", DoorSysLines(), "\n");
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ(19200, Call.BaudRate);
  EXPECT_EQ("JOHN DOE", Call.UserName);
  EXPECT_EQ(45, Call.TimeLimit);
  EXPECT_TRUE(Call.AnsiEnabled);
}

struct DoorSysCase {
  const char* name;
  size_t line;  // 1-based
  const char* text;
  int16_t port;
  int32_t baud;
  int16_t security;
  int16_t time;
  bool ansi;
};

TEST_F(DropFilesTest, DoorSysItemRules) {
  const DoorSysCase cases[] = {
      {"port 0 gives a local call", 1, "COM0:", 0, 0, 110, 45, true},
      {"port without colon", 1, "COM3", 3, 19200, 110, 45, true},
      {"port line too short", 1, "CO", 0, 0, 110, 45, true},
      {"port not a digit", 1, "COMx", 0, 0, 110, 45, true},
      {"flag is exact", 20, "gr", 2, 19200, 110, 45, false},
      {"flag with trailing blank", 20, "GR ", 2, 19200, 110, 45, false},
      // Numbers are read in 32 bits and kept within their field's range: none wraps.
      {"negative level reads as 0", 15, "-5", 2, 19200, 0, 45, true},
      {"level 65535 is the highest level", 15, "65535", 2, 19200, 32767, 45, true},
      {"time beyond the field is the most it holds", 19, "70000", 2, 19200, 110, 32767, true},
      {"negative time reads as 0", 19, "-10", 2, 19200, 110, 0, true},
      {"decimal number reads as its whole part", 19, "45.75", 2, 19200, 110, 45, true},
      {"hexadecimal number", 15, "$FF", 2, 19200, 255, 45, true},
      {"rest of a number line ignored", 15, "120 points", 2, 19200, 120, 45, true},
      {"leading blanks before a number", 19, "   30", 2, 19200, 110, 30, true},
  };
  for (const DoorSysCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = DoorSysLines();
    lines[c.line - 1] = c.text;
    WriteLines("DOOR.SYS", lines);
    DropFileFacts want = DoorSysFacts();
    want.com_port = c.port;
    want.baud_rate = c.baud;
    want.security_level = c.security;
    want.time_limit = c.time;
    want.ansi_enabled = c.ansi;
    const DropFileRead read = Parse(ReadDoorSys);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(want, read.facts);
  }
}

TEST_F(DropFilesTest, BlankLineBeforeNumberShiftsTheLinesAfterIt) {
  std::vector<std::string> lines = DoorSysLines();
  // Line 15 is empty: the level comes from line 16, and each later item one line down.
  lines[14] = "";
  lines[15] = "77";
  lines[19] = "33";
  lines[20] = "GR";
  WriteLines("DOOR.SYS", lines);
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ(77, Call.SecurityLevel);
  EXPECT_EQ(33, Call.TimeLimit);
  EXPECT_TRUE(Call.AnsiEnabled);
}

// The lines after the last one a reader takes may be missing: DOOR.SYS needs 20 of its 38.
TEST_F(DropFilesTest, LinesAfterTheLastOneTakenMayBeMissing) {
  std::vector<std::string> lines = DoorSysLines();
  lines.resize(20);
  WriteLines("DOOR.SYS", lines);
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ(45, Call.TimeLimit);
  EXPECT_TRUE(Call.AnsiEnabled);

  // The last line without its line end is still there.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  text.resize(text.size() - 2);
  WriteFileBytes(dir_ / "node1" / "DOOR.SYS", text);
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_TRUE(Call.AnsiEnabled);
}

TEST_F(DropFilesTest, LongLinesKeep255CharactersAndTheRestIsSkipped) {
  std::vector<std::string> lines = DoorSysLines();
  lines[9] = std::string(100000, 'N');
  WriteLines("DOOR.SYS", lines);
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ(std::string(255, 'N'), Call.UserName);
  EXPECT_EQ(110, Call.SecurityLevel);
  EXPECT_EQ(45, Call.TimeLimit);
}

// Drop files as BBSes really leave them: a byte-order mark, doubled carriage returns, and a
// Ctrl-Z that ends the file only where nothing follows it.
TEST_F(DropFilesTest, FileAsBbsesWriteIt) {
  std::string body;
  for (const std::string& line : DoorSysLines()) body += line + "\r\n";
  std::string cr_cr_lf;
  for (const std::string& line : DoorSysLines()) cr_cr_lf += line + "\r\r\n";
  std::vector<std::string> z_inside = DoorSysLines();
  z_inside[11] += "\x1a";  // a stray Ctrl-Z on line 12, more lines after it
  std::string z_inside_body;
  for (const std::string& line : z_inside) z_inside_body += line + "\r\n";
  const struct {
    const char* name;
    std::string bytes;
    int16_t port, time;
  } cases[] = {
      {"UTF-8 byte-order mark before line 1", "\xEF\xBB\xBF" + body, 2, 45},
      {"CR CR LF ends one line", cr_cr_lf, 2, 45},
      {"Ctrl-Z inside a line that lines follow", z_inside_body, 2, 45},
      {"Ctrl-Z bytes at the end", body + "\x1a\x1a", 2, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCallState();
    Call.DropPath = "node1\\";
    WriteFileBytes(dir_ / "node1" / "DOOR.SYS", c.bytes);
    EXPECT_EQ(-1, Read(ReadDoorSys));
    EXPECT_EQ(c.port, Call.ComPort);
    EXPECT_EQ(19200, Call.BaudRate);
    EXPECT_EQ("JOHN DOE", Call.UserName);
    EXPECT_EQ(110, Call.SecurityLevel);
    EXPECT_EQ(c.time, Call.TimeLimit);
  }
}

TEST_F(DropFilesTest, DoorSysNumberThatIsNotANumberIsAReadError) {
  const std::pair<size_t, const char*> bad[] = {
      {15, "abc"}, {4, "x1"}, {19, "99999999999"}, {2, "24OO"}};
  for (const auto& [line, text] : bad) {
    SCOPED_TRACE(text);
    ResetLocalScreen();
    console_.beeps = 0;
    std::vector<std::string> lines = DoorSysLines();
    lines[line - 1] = text;
    WriteLines("DOOR.SYS", lines);
    EXPECT_EQ(0, Read(ReadDoorSys));
    EXPECT_EQ("\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS", Row(1));
    EXPECT_EQ(2, console_.beeps);  // the two BELs
  }
}

// A fault returns the items read before it alongside the error; start-up applies those too
// before it ends (the ending's log line names the node).
TEST_F(DropFilesTest, DoorSysReadErrorKeepsTheItemsReadBefore) {
  std::vector<std::string> lines = DoorSysLines();
  lines[14] = "abc";
  WriteLines("DOOR.SYS", lines);
  const DropFileRead read = Parse(ReadDoorSys);
  ASSERT_TRUE(read.error);
  EXPECT_EQ(DropFileErrorKind::kReadError, read.error->kind);
  EXPECT_EQ(" ERROR: Could not read from file: NODE1\\DOOR.SYS", read.error->message);
  DropFileFacts before;
  before.com_port = 2;
  before.baud_rate = 19200;
  before.node = 4;
  before.user_name = "JOHN DOE";
  EXPECT_EQ(before, read.facts);

  EXPECT_EQ(0, Read(ReadDoorSys));
  EXPECT_EQ("JOHN DOE", Call.UserName);
  EXPECT_EQ(4, Call.Node);
  EXPECT_EQ(60, Call.TimeLimit);
}

// A reader reads and returns: the call, the screen and the program are left alone, whether the
// file is good, missing or broken.
TEST_F(DropFilesTest, ReadersTouchNeitherTheCallNorTheScreen) {
  std::vector<std::string> broken = DoorSysLines();
  broken[18] = "x";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::optional<DropFileErrorKind> error;
    std::optional<std::string> user_name;
  } files[] = {
      {"good", DoorSysLines(), std::nullopt, "JOHN DOE"},
      {"broken", broken, DropFileErrorKind::kReadError, "JOHN DOE"},
      {"missing", {}, DropFileErrorKind::kNotFound, std::nullopt},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.what);
    fs::remove(dir_ / "node1" / "DOOR.SYS");
    if (!f.lines.empty()) WriteLines("DOOR.SYS", f.lines);
    ResetCallState();
    Call.DropPath = "elsewhere\\";  // the reader goes by the folder it is given
    const DropFileRead read = ReadDoorSys("node1\\");
    EXPECT_EQ(f.error, read.error ? std::optional(read.error->kind) : std::nullopt);
    EXPECT_EQ(f.user_name, read.facts.user_name);
    EXPECT_EQ("", Call.UserName);
    EXPECT_EQ(60, Call.TimeLimit);
    EXPECT_EQ(0, Call.Node);
    EXPECT_EQ("", Row(1));
    EXPECT_EQ(0, console_.beeps);
  }
}

// Applying sets each item the file gave and leaves the rest of the call as it was; the DOOR32.SYS
// comm type and handle become the call's line.
TEST_F(DropFilesTest, ApplyingSetsTheItemsGiven) {
  Call.Node = 7;
  Call.LineName = "kept";
  DropFileRead read;
  read.facts = DoorSysFacts();
  read.facts.node.reset();
  EXPECT_EQ(-1, RunUntilEnd([&] { ApplyDropFile(read); }));
  EXPECT_EQ("JOHN DOE", Call.UserName);
  EXPECT_EQ(2, Call.ComPort);
  EXPECT_EQ(19200, Call.BaudRate);
  EXPECT_EQ(110, Call.SecurityLevel);
  EXPECT_EQ(45, Call.TimeLimit);
  EXPECT_TRUE(Call.AnsiEnabled);
  EXPECT_EQ(7, Call.Node);
  EXPECT_EQ("kept", Call.LineName);

  DropFileRead door32;
  door32.facts.ansi_enabled = false;
  door32.facts.line = DropFileFacts::Door32Line{2, -1};  // telnet without a handle
  EXPECT_EQ(-1, RunUntilEnd([&] { ApplyDropFile(door32); }));
  EXPECT_EQ("stdio", Call.LineName);
  EXPECT_FALSE(Call.AnsiEnabled);
  EXPECT_EQ("JOHN DOE", Call.UserName);
  door32.facts.line = DropFileFacts::Door32Line{0, 5};  // local
  EXPECT_EQ(-1, RunUntilEnd([&] { ApplyDropFile(door32); }));
  EXPECT_EQ("", Call.LineName);
  EXPECT_EQ("", Row(1));
}

// An error ends the start-up with its message, as every start-up failure does.
TEST_F(DropFilesTest, ApplyingAnErrorEndsTheStartupWithItsMessage) {
  DropFileRead read;
  read.facts.node = 9;
  read.error = DropFileError{DropFileErrorKind::kCannotOpen, " ERROR opening file:  X\\Y.SYS!"};
  EXPECT_EQ(0, RunUntilEnd([&] { ApplyDropFile(read); }));
  EXPECT_EQ("\xFE ERROR opening file:  X\\Y.SYS!", Row(1));
  EXPECT_EQ(2, console_.beeps);
  EXPECT_EQ(9, Call.Node);
}

TEST_F(DropFilesTest, NamesAreFoundWithoutRegardToCase) {
  fs::create_directories(dir_ / "drive_c" / "Bbs");
  std::string text;
  for (const std::string& line : DoorSysLines()) text += line + "\r\n";
  WriteFileBytes(dir_ / "drive_c" / "Bbs" / "Door.Sys", text);
  Call.DropPath = "c:\\BBS\\";
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ(2, Call.ComPort);
  EXPECT_EQ("JOHN DOE", Call.UserName);
}

TEST_F(DropFilesTest, MissingFileMessageShowsTheUpperCasedPath) {
  fs::create_directories(dir_ / "drive_c" / "bbs");
  Call.DropPath = "c:\\bbs\\";
  EXPECT_EQ(0, Read(ReadDoorSys));
  EXPECT_EQ("\xFE ERROR: C:\\BBS\\DOOR.SYS not found!", Row(1));
}

TEST(DropFolderTest, EachFormKeepsItsOwnSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS", "C:\\BBS\\"},
      {"C:\\BBS\\", "C:\\BBS\\"},
      {"", "\\"},
      {"node1", "node1\\"},
      {"/sbbs/node1", "/sbbs/node1/"},
      {"/sbbs/node1/", "/sbbs/node1/"},
      {"/sbbs/node1\\", "/sbbs/node1/"},
      {"/mystic/temp 1//", "/mystic/temp 1/"},
      {"drop/node1", "drop/node1/"},
      {"/", "/"},
  };
  for (const auto& [written, kept] : cases) {
    EXPECT_EQ(kept, DropFolderWithSeparator(written)) << written;
  }
}

// A BBS's node folder as an absolute Linux path, written in another letter case than on disk and
// holding a blank: the file is found, and a message names the folder as the sysop wrote it.
TEST_F(DropFilesTest, LinuxFoldersAreFoundInAnyCaseAndShownAsWritten) {
  fs::create_directories(dir_ / "Sbbs" / "Node 1");
  std::string text;
  for (const std::string& line : DoorSysLines()) text += line + "\n";
  WriteFileBytes(dir_ / "Sbbs" / "Node 1" / "door.sys", text);
  Call.DropPath = DropFolderWithSeparator((dir_ / "SBBS" / "node 1").string() + "\\");
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ("JOHN DOE", Call.UserName);
  EXPECT_EQ(45, Call.TimeLimit);

  Call.DropPath = DropFolderWithSeparator("Sbbs/Node 2\\");
  EXPECT_EQ(0, Read(ReadDoorSys));
  EXPECT_EQ("\xFE ERROR: Sbbs/Node 2/DOOR.SYS not found!", Row(1));
}

struct MissingCase {
  DropFileReader reader;
  const char* message;
};

TEST_F(DropFilesTest, EveryReaderReportsItsMissingFile) {
  const MissingCase cases[] = {
      {ReadDoorSys, "\xFE ERROR: NODE1\\DOOR.SYS not found!"},
      {ReadDorinfoDef, "\xFE ERROR: NODE1\\DORINFO1.DEF not found!"},
      {ReadCallinfoBbs, "\xFE ERROR: NODE1\\CALLINFO.BBS not found!"},
      {ReadSfdoorsDat, "\xFE ERROR: NODE1\\SFDOORS.DAT not found!"},
      {ReadChainTxt, "\xFE ERROR: NODE1\\CHAIN.TXT not found!"},
      {ReadTribbsSys, "\xFE ERROR: NODE1\\TRIBBS.SYS not found!"},
      {ReadPcboardSys, "\xFE ERROR: NODE1\\PCBOARD.SYS not found!"},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.message);
    const DropFileRead read = Parse(c.reader);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(DropFileErrorKind::kNotFound, read.error->kind);
    ResetLocalScreen();
    EXPECT_EQ(0, Read(c.reader));
    EXPECT_EQ(c.message, Row(1));
  }
}

TEST_F(DropFilesTest, DorinfoDef) {
  WriteLines("DORINFO1.DEF", {"MY BBS", "SYSOP", "NAME", "COM1", "2400 BAUD,N,8,1", "0", "JANE",
                              "SMITH", "CITY", "1", "95", "30"});
  EXPECT_EQ(-1, Read(ReadDorinfoDef));
  EXPECT_EQ(1, Call.ComPort);
  EXPECT_EQ(2400, Call.BaudRate);
  EXPECT_EQ("JANE SMITH", Call.UserName);
  EXPECT_TRUE(Call.AnsiEnabled);
  EXPECT_EQ(95, Call.SecurityLevel);
  EXPECT_EQ(30, Call.TimeLimit);
}

TEST_F(DropFilesTest, DorinfoDefAnsiOnlyForOneAndReadErrorWithoutBang) {
  WriteLines("dorinfo1.def", {"B", "S", "N", "COM1", "2400", "0", "A", "B", "C", "2", "10", "5"});
  EXPECT_EQ(-1, Read(ReadDorinfoDef));
  EXPECT_FALSE(Call.AnsiEnabled);

  WriteLines("dorinfo1.def", {"B", "S", "N", "COM1", "fast", "0", "A", "B", "C", "2", "10", "5"});
  EXPECT_EQ(0, Read(ReadDorinfoDef));
  EXPECT_EQ("\xFE ERROR reading from file: NODE1\\DORINFO1.DEF", Row(1));
}

std::vector<std::string> CallinfoLines() {
  std::vector<std::string> lines(35, "x");
  lines[0] = "ANN LEE";
  lines[1] = "3";
  lines[3] = "20";
  lines[4] = "90";
  lines[5] = "COLOR";
  lines[28] = "COM4";
  lines[34] = "7";
  return lines;
}

TEST_F(DropFilesTest, CallinfoBbs) {
  WriteLines("CALLINFO.BBS", CallinfoLines());
  EXPECT_EQ(-1, Read(ReadCallinfoBbs));
  EXPECT_EQ("ANN LEE", Call.UserName);
  EXPECT_EQ(9600, Call.BaudRate);
  EXPECT_EQ(20, Call.SecurityLevel);
  EXPECT_EQ(90, Call.TimeLimit);
  EXPECT_TRUE(Call.AnsiEnabled);
  EXPECT_EQ(4, Call.ComPort);
}

TEST_F(DropFilesTest, CallinfoSpeedCodes) {
  const std::pair<const char*, int32_t> codes[] = {
      {"0", 2400}, {"1", 300}, {"2", 1200}, {"3", 9600}, {"4", 19200},
      {"5", 0},    {"6", 0},   {"-1", 0},   {"", 2400},  {"fast", 2400},
  };
  for (const auto& [code, baud] : codes) {
    SCOPED_TRACE(code);
    std::vector<std::string> lines = CallinfoLines();
    lines[1] = code;
    WriteLines("CALLINFO.BBS", lines);
    const DropFileRead read = Parse(ReadCallinfoBbs);
    EXPECT_FALSE(read.error);
    EXPECT_EQ(baud, read.facts.baud_rate);
  }
}

TEST_F(DropFilesTest, CallinfoFlagAndLastLine) {
  std::vector<std::string> lines = CallinfoLines();
  lines[5] = "Color";
  WriteLines("CALLINFO.BBS", lines);
  EXPECT_EQ(-1, Read(ReadCallinfoBbs));
  EXPECT_FALSE(Call.AnsiEnabled);

  lines[34] = "seven";
  WriteLines("CALLINFO.BBS", lines);
  EXPECT_EQ(0, Read(ReadCallinfoBbs));
  EXPECT_EQ("\xFE ERROR reading from file: NODE1\\CALLINFO.BBS!", Row(1));
}

TEST_F(DropFilesTest, SfdoorsDat) {
  std::vector<std::string> lines(24, "0");
  lines[1] = "SAM SF";
  lines[4] = "14400";
  lines[5] = "2";
  lines[6] = "25";
  lines[9] = "TRUE";
  lines[10] = "200";
  WriteLines("SFDOORS.DAT", lines);
  EXPECT_EQ(-1, Read(ReadSfdoorsDat));
  EXPECT_EQ("SAM SF", Call.UserName);
  EXPECT_EQ(14400, Call.BaudRate);
  EXPECT_EQ(2, Call.ComPort);
  EXPECT_EQ(25, Call.TimeLimit);
  EXPECT_TRUE(Call.AnsiEnabled);
  EXPECT_EQ(200, Call.SecurityLevel);

  lines[23] = "end";
  WriteLines("SFDOORS.DAT", lines);
  EXPECT_EQ(0, Read(ReadSfdoorsDat));
  EXPECT_EQ("\xFE ERROR reading from file: NODE1\\SFDOORS.DAT!", Row(1));
}

std::vector<std::string> ChainLines(const std::string& seconds) {
  std::vector<std::string> lines(21, "0");
  lines[2] = "WWIV USER";
  lines[10] = "50";
  lines[13] = "1";
  lines[15] = seconds;
  lines[19] = "38400";
  lines[20] = "3";
  return lines;
}

TEST_F(DropFilesTest, ChainTxtTakesSecondsAsMinutes) {
  const std::pair<const char*, int16_t> times[] = {
      {"3600", 60},    {"90", 1},       {"59", 0},          {"-120", 0},
      {"65596", 1093}, {"86400", 1440}, {"40000", 666},     {"    3540.00", 59},
      {"2225.78", 37}, {"3540.", 59},   {"9999999", 32767},
  };
  DropFileFacts want;
  want.user_name = "WWIV USER";
  want.security_level = 50;
  want.ansi_enabled = true;
  want.baud_rate = 38400;
  want.com_port = 3;
  for (const auto& [seconds, minutes] : times) {
    SCOPED_TRACE(seconds);
    WriteLines("CHAIN.TXT", ChainLines(seconds));
    const DropFileRead read = Parse(ReadChainTxt);
    EXPECT_FALSE(read.error);
    want.time_limit = minutes;
    EXPECT_EQ(want, read.facts);
  }
}

TEST_F(DropFilesTest, TribbsSys) {
  std::vector<std::string> lines(19, "0");
  lines[1] = "TRI USER";
  lines[3] = "30";
  lines[5] = "Y";
  lines[6] = "40";
  lines[11] = "1";
  lines[12] = "2400";
  WriteLines("TRIBBS.SYS", lines);
  EXPECT_EQ(-1, Read(ReadTribbsSys));
  EXPECT_EQ("TRI USER", Call.UserName);
  EXPECT_EQ(30, Call.SecurityLevel);
  EXPECT_TRUE(Call.AnsiEnabled);
  EXPECT_EQ(40, Call.TimeLimit);
  EXPECT_EQ(1, Call.ComPort);
  EXPECT_EQ(2400, Call.BaudRate);

  lines[10] = "eleven";
  WriteLines("TRIBBS.SYS", lines);
  EXPECT_EQ(0, Read(ReadTribbsSys));
  EXPECT_EQ("\xFE ERROR reading from file: NODE1\\TRIBBS.SYS!", Row(1));
}

TEST_F(DropFilesTest, TheNodeIsReadWhereTheFileGivesIt) {
  std::vector<std::string> door_sys = DoorSysLines();
  door_sys[3] = "12";
  WriteLines("DOOR.SYS", door_sys);
  EXPECT_EQ(-1, Read(ReadDoorSys));
  EXPECT_EQ(12, Call.Node);

  std::vector<std::string> tribbs(19, "0");
  tribbs[10] = "6";
  tribbs[12] = "2400";
  WriteLines("TRIBBS.SYS", tribbs);
  EXPECT_EQ(-1, Read(ReadTribbsSys));
  EXPECT_EQ(6, Call.Node);

  // A file without a node leaves it as it was: unknown for a call.
  Call.Node = 0;
  WriteLines("DORINFO1.DEF",
             {"BOARD", "SYSOP", "", "COM1", "2400", "0", "ANN", "READER", "CITY", "1", "20", "30"});
  EXPECT_EQ(-1, Read(ReadDorinfoDef));
  EXPECT_EQ(0, Call.Node);
}

// Each text format with its lines numbered and the items its reader takes filled in; `needed` is
// the last line the reader takes, `number_last` whether that line holds a number.
struct TextFormatCase {
  DropFileReader reader;
  const char* file;
  std::vector<std::string> lines;
  size_t needed;
  bool number_last;
  const char* read_error;
};

std::vector<TextFormatCase> TextFormats() {
  std::vector<std::string> sfdoors(24, "0");
  sfdoors[1] = "SAM SF";
  sfdoors[6] = "25";
  std::vector<std::string> tribbs(19, "0");
  tribbs[1] = "TRI USER";
  tribbs[6] = "40";
  return {
      {ReadDoorSys, "DOOR.SYS", DoorSysLines(), 20, false,
       "\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS"},
      {ReadDorinfoDef,
       "DORINFO1.DEF",
       {"B", "S", "N", "COM1", "2400", "0", "A", "B", "C", "1", "10", "5", "1"},
       12,
       true,
       "\xFE ERROR reading from file: NODE1\\DORINFO1.DEF"},
      {ReadCallinfoBbs, "CALLINFO.BBS", CallinfoLines(), 35, true,
       "\xFE ERROR reading from file: NODE1\\CALLINFO.BBS!"},
      {ReadSfdoorsDat, "SFDOORS.DAT", sfdoors, 24, true,
       "\xFE ERROR reading from file: NODE1\\SFDOORS.DAT!"},
      {ReadChainTxt, "CHAIN.TXT", ChainLines("3600"), 21, true,
       "\xFE ERROR reading from file: NODE1\\CHAIN.TXT!"},
      {ReadTribbsSys, "TRIBBS.SYS", tribbs, 13, true,
       "\xFE ERROR reading from file: NODE1\\TRIBBS.SYS!"},
      {ReadDoor32Sys,
       "DOOR32.SYS",
       {"0", "0", "0", "BBS", "1", "ANN", "", "5", "45", "1", "1"},
       10,
       true,
       "\xFE ERROR reading from file: NODE1\\DOOR32.SYS!"},
  };
}

std::string Joined(const std::vector<std::string>& lines, size_t count) {
  std::string text;
  for (size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + "\r\n";
  return text;
}

// A drop file that ends before the last line its reader takes is the file's read error, never a
// call with no name and no time: empty, cut short, NUL-filled, or ending in blanks where the last
// number should be. The lines after that one may be missing.
TEST_F(DropFilesTest, FileEndingBeforeTheLinesTakenIsAReadError) {
  for (const TextFormatCase& f : TextFormats()) {
    SCOPED_TRACE(f.file);
    ResetLocalScreen();
    ResetCallState();
    Call.DropPath = "node1\\";
    WriteFileBytes(dir_ / "node1" / f.file, Joined(f.lines, f.needed));
    EXPECT_EQ(-1, Read(f.reader));
    EXPECT_NE("", Call.UserName);
    EXPECT_NE(0, Call.TimeLimit);

    std::vector<std::pair<const char*, std::string>> cut = {
        {"0 bytes", ""},
        {"one line", f.lines[0] + "\r\n"},
        {"one line without its end", f.lines[0]},
        {"NUL-filled", std::string(512, '\0')},
        {"NUL-filled lines",
         Joined(std::vector<std::string>(f.needed, std::string(8, '\0')), f.needed)},
        {"last line taken missing", Joined(f.lines, f.needed - 1)},
    };
    if (f.number_last) {
      std::vector<std::string> blank_last = f.lines;
      blank_last[f.needed - 1] = "   ";
      cut.emplace_back("last number blank", Joined(blank_last, f.needed));
    }
    for (const auto& [what, bytes] : cut) {
      SCOPED_TRACE(what);
      ResetLocalScreen();
      WriteFileBytes(dir_ / "node1" / f.file, bytes);
      EXPECT_EQ(0, Read(f.reader));
      EXPECT_EQ(f.read_error, Row(1));
      EXPECT_EQ(std::string::npos, Screen().find("time has expired"));
    }
  }
}

// A Ctrl-Z that no line end follows ends the file: the lines after it are not there.
TEST_F(DropFilesTest, CtrlZBeforeTheLastLineTakenIsAReadError) {
  WriteFileBytes(dir_ / "node1" / "DOOR.SYS", Joined(DoorSysLines(), 19) + "\x1a" + "GR");
  EXPECT_EQ(0, Read(ReadDoorSys));
  EXPECT_EQ("\xFE ERROR: Could not read from file: NODE1\\DOOR.SYS", Row(1));
}

// Whatever stands in a drop file's place that is not a regular file once links are followed is
// the file's read error, met at once: a FIFO is never opened for a read that waits for a writer.
TEST_F(DropFilesTest, SomethingOtherThanAFileIsTheReadError) {
  const fs::path node = dir_ / "node1";
  fs::create_directory(dir_ / "elsewhere");
  const std::pair<const char*, std::function<void(const fs::path&)>> kinds[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }},
      {"a link to a FIFO",
       [&](const fs::path& p) {
         const fs::path fifo = dir_ / "elsewhere" / p.filename();
         ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
         fs::create_symlink(fifo, p);
       }},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  std::vector<std::tuple<DropFileReader, std::string, std::string>> files;
  for (const TextFormatCase& f : TextFormats()) files.emplace_back(f.reader, f.file, f.read_error);
  files.emplace_back(ReadPcboardSys, "PCBOARD.SYS",
                     "\xFE ERROR reading from file: NODE1\\PCBOARD.SYS!");
  files.emplace_back(ReadPcboardSys, "USERS", "\xFE ERROR reading from file: NODE1\\USERS!");
  for (const auto& [reader, file, message] : files) {
    for (const auto& [what, make] : kinds) {
      SCOPED_TRACE(file + " as " + what);
      ResetLocalScreen();
      fs::remove_all(node);
      fs::remove_all(dir_ / "elsewhere");
      fs::create_directory(node);
      fs::create_directory(dir_ / "elsewhere");
      // PCBoard's other file is whole, so that the one in question is what fails.
      std::string pcb(128, ' ');
      pcb[23] = 1;  // the caller's record: 1
      pcb[24] = 0;
      WriteFileBytes(node / "PCBOARD.SYS", pcb);
      WriteFileBytes(node / "USERS", std::string(800, '\0'));
      fs::remove(node / file);
      make(node / file);
      EXPECT_EQ(0, Read(reader));
      EXPECT_EQ(message, Row(1));
    }
  }
}

TEST_F(DropFilesTest, BinaryNoiseNeverBreaksAReader) {
  std::string noise;
  uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245 + 12345;
    noise.push_back(static_cast<char>(state >> 16));
  }
  for (const char* name : {"DOOR.SYS", "DORINFO1.DEF", "CALLINFO.BBS", "SFDOORS.DAT", "CHAIN.TXT",
                           "TRIBBS.SYS", "PCBOARD.SYS", "USERS"}) {
    WriteFileBytes(dir_ / "node1" / name, noise);
  }
  for (DropFileReader reader : {ReadDoorSys, ReadDorinfoDef, ReadCallinfoBbs, ReadSfdoorsDat,
                                ReadChainTxt, ReadTribbsSys, ReadPcboardSys}) {
    int code = Read(reader);
    EXPECT_TRUE(code == -1 || code == 0);
    EXPECT_LE(Call.UserName.size(), 255u);
  }
}

// ---- PCBoard ----

struct PcbFiles {
  std::array<uint8_t, 128> pcb{};
  std::vector<uint8_t> users = std::vector<uint8_t>(800, 0);
};

PcbFiles GoodPcb() {
  PcbFiles f;
  f.pcb.fill(' ');
  f.pcb[11] = 'Y';
  std::memcpy(&f.pcb[18], " 9600", 5);
  f.pcb[23] = 2;  // record 2, little-endian
  f.pcb[24] = 0;
  std::memcpy(&f.pcb[84], "  PAT PCB", 9);
  f.pcb[109] = 0x2C;  // 300 minutes
  f.pcb[110] = 0x01;
  f.pcb[125] = '2';
  f.users[400 + 107] = 250;
  return f;
}

class PcboardTest : public DropFilesTest {
 protected:
  void Write(const PcbFiles& f, size_t pcb_size = 128) {
    WriteFileBytes(dir_ / "node1" / "PCBOARD.SYS",
                   std::string(reinterpret_cast<const char*>(f.pcb.data()), pcb_size));
    WriteFileBytes(dir_ / "node1" / "USERS",
                   std::string(reinterpret_cast<const char*>(f.users.data()), f.users.size()));
  }
};

TEST_F(PcboardTest, TakesTheItemsFromBothFiles) {
  Write(GoodPcb());
  const DropFileRead read = Parse(ReadPcboardSys);
  EXPECT_FALSE(read.error);
  DropFileFacts want;
  want.com_port = 2;
  want.baud_rate = 9600;
  want.user_name = "PAT PCB";
  want.ansi_enabled = true;
  want.security_level = 250;
  want.time_limit = 300;
  EXPECT_EQ(want, read.facts);
}

TEST_F(PcboardTest, LocalSpeedPortZeroAndGraphicsOff) {
  PcbFiles f = GoodPcb();
  std::memcpy(&f.pcb[18], "Local", 5);
  f.pcb[125] = '0';
  f.pcb[11] = 'y';
  Write(f);
  EXPECT_EQ(-1, Read(ReadPcboardSys));
  EXPECT_EQ(0, Call.BaudRate);
  EXPECT_EQ(0, Call.ComPort);
  EXPECT_FALSE(Call.AnsiEnabled);
}

TEST_F(PcboardTest, Failures) {
  struct Case {
    const char* name;
    int16_t record;
    size_t pcb_size;
    const char* message;
  };
  const Case cases[] = {
      {"short PCBOARD.SYS", 2, 127, "\xFE ERROR reading from file: NODE1\\PCBOARD.SYS!"},
      {"record 0", 0, 128, "\xFE ERROR reading from file: NODE1\\USERS!"},
      {"negative record", -1, 128, "\xFE ERROR reading from file: NODE1\\USERS!"},
      {"record past the end", 3, 128, "\xFE ERROR reading from file: NODE1\\USERS!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcbFiles f = GoodPcb();
    f.pcb[23] = static_cast<uint8_t>(c.record & 0xFF);
    f.pcb[24] = static_cast<uint8_t>((c.record >> 8) & 0xFF);
    Write(f, c.pcb_size);
    const DropFileRead read = Parse(ReadPcboardSys);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(DropFileErrorKind::kReadError, read.error->kind);
    EXPECT_EQ(c.message, "\xFE" + read.error->message);
    EXPECT_EQ(DropFileFacts{}, read.facts);  // nothing is taken before both records are read
  }
}

TEST_F(PcboardTest, MissingUsers) {
  Write(GoodPcb());
  fs::remove(dir_ / "node1" / "USERS");
  EXPECT_EQ(0, Read(ReadPcboardSys));
  EXPECT_EQ("\xFE ERROR: NODE1\\USERS not found!", Row(1));
}

TEST(DropFileKeywordsTest, KeywordTable) {
  EXPECT_EQ(&ReadDoorSys, FindDropFileReader("GAP"));
  EXPECT_EQ(&ReadPcboardSys, FindDropFileReader("PCB"));
  EXPECT_EQ(&ReadSfdoorsDat, FindDropFileReader("SF"));
  EXPECT_EQ(&ReadDorinfoDef, FindDropFileReader("RBBS"));
  EXPECT_EQ(&ReadCallinfoBbs, FindDropFileReader("WC"));
  EXPECT_EQ(&ReadTribbsSys, FindDropFileReader("TRIBBS"));
  EXPECT_EQ(&ReadChainTxt, FindDropFileReader("WWIV"));
  EXPECT_EQ(nullptr, FindDropFileReader("gap"));
  EXPECT_EQ(nullptr, FindDropFileReader("GAP "));
  EXPECT_EQ(nullptr, FindDropFileReader(""));
}

}  // namespace
}  // namespace bk
