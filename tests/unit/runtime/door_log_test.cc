// The door's log: the form of a line and its cleaning, appends to a real file (also from several
// processes at once), the targets BOARDKEEP_LOG may name, and the start and end lines of a call
// run from a real configuration file and DOOR.SYS through the fakes.
#include "door/runtime/door_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "door/app/door_state.h"
#include "door/base/ending.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "platform/hangup_signals.h"
#include "platform/log_sink.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// Both fields are std::string because one case holds a NUL: a char pointer would end the text
// there.
struct CleanCase {
  const char* name;
  std::string text;
  std::string logged;
};

TEST(DoorLogFormatTest, TextIsCleanedToOnePrintableLine) {
  // The byte 0x82 is not valid UTF-8, so that text is read as code page 437 and gives é, while
  // text that is already valid UTF-8 is kept. The C1 case is split into two literals because the
  // escape \x9b would otherwise take the following 2 as another hex digit; its two bytes are one
  // character and give one question mark.
  const CleanCase cases[] = {
      {"plain text stays", "JOHN CALLER", "JOHN CALLER"},
      {"control bytes become ?", "a\rb\nc\x1b[2Jd\x7f", "a?b?c?[2Jd?"},
      {"code page 437 becomes UTF-8", "Jos\x82 \xb0", "Jos\xc3\xa9 \xe2\x96\x91"},
      {"valid UTF-8 stays", "J\xc3\xb6rg /srv/b\xc3\xa4r", "J\xc3\xb6rg /srv/b\xc3\xa4r"},
      {"a C1 control in UTF-8 becomes ?",
       "a\xc2\x9b"
       "2Jb",
       "a?2Jb"},
      {"a NUL becomes ?", std::string("a\0b", 3), "a?b"},
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.logged, CleanLogText(c.text));
  }
  // Over-long text is cut to exactly the limit, not refused.
  EXPECT_EQ(kMostLogText, CleanLogText(std::string(5000, 'x')).size());
}

TEST(DoorLogFormatTest, LineHoldsStampPidNodeKindAndText) {
  EXPECT_EQ("2024-03-09 17:05:01 pid 4711 node 3 START Carol on COM1\n",
            FormatLogLine("2024-03-09 17:05:01", 4711, 3, LogKind::kStart, "Carol on COM1"));
  // Node 0 is printed as a dash, and a newline inside the text becomes a question mark, so the
  // only newline is the one that ends the line.
  EXPECT_EQ("2024-03-09 17:05:01 pid 9 node - STARTUP ERROR: x?y\n",
            FormatLogLine("2024-03-09 17:05:01", 9, 0, LogKind::kStartupFailure, "ERROR: x\ny"));
  const std::pair<LogKind, const char*> words[] = {
      {LogKind::kStart, "START"},
      {LogKind::kEnd, "END"},
      {LogKind::kStartupFailure, "STARTUP"},
      {LogKind::kError, "ERROR"},
      {LogKind::kRefusedSave, "REFUSED"},
      {LogKind::kTransferFailed, "TRANSFER"},
      {LogKind::kSettings, "SETTINGS"},
      {LogKind::kStore, "STORE"},
      {LogKind::kCheck, "CHECK"},
      {LogKind::kVisit, "VISIT"},
  };
  for (const auto& [kind, word] : words) EXPECT_EQ(word, LogKindWord(kind));
  // An empty setting falls back to the default name here, whereas an empty Env.log_target, tested
  // below, turns logging off.
  EXPECT_EQ("BoardKeep.log", DoorLogTarget(""));
  EXPECT_EQ("/var/log/bk.log", DoorLogTarget("/var/log/bk.log"));
}

TEST(DoorLogFormatTest, TimestampIsTheLocalDateAndTime) {
  EXPECT_TRUE(std::regex_match(LocalTimestamp(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << LocalTimestamp();
}

class DoorLogTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Env.log_target = kDefaultLogName;
  }
  // The log target, command line and hang-up state outlive a test, so they are put back here for
  // derived fixtures too; otherwise a later test could log or see an old signal.
  void TearDown() override {
    Env.log_target.clear();
    SetCommandLine({});
    ResetHangupSignals();
    DoorTest::TearDown();
  }
  fs::path LogPath() const { return dir_ / kDefaultLogName; }
  std::vector<std::string> Bodies() const { return LogBodies(LogPath()); }
};

TEST_F(DoorLogTest, LinesAreAppendedToTheFileInTheWorkingFolder) {
  WriteFileBytes(LogPath(), "an earlier line\n");
  Call.Node = 2;
  DoorLog(LogKind::kRefusedSave, "one");
  Call.Node = 0;
  DoorLog(LogKind::kError, "two\r\n");
  const std::string text = ReadFileBytes(LogPath());
  ASSERT_EQ(0u, text.find("an earlier line\n"));
  // The earlier line is 15 characters and a newline, so the new lines start at offset 16. The
  // carriage return and newline in the second text are replaced one by one, giving two question
  // marks.
  EXPECT_EQ((std::vector<std::string>{"node 2 REFUSED one", "node - ERROR two??"}),
            LogBodiesOf(text.substr(16)));
}

TEST_F(DoorLogTest, TargetsOtherThanTheDefaultFile) {
  const fs::path elsewhere = dir_ / "logs" / "bk.log";
  // The folder has to exist beforehand, since logging creates none, as the check after the loop
  // confirms.
  fs::create_directory(dir_ / "logs");
  struct TargetCase {
    const char* name;
    std::string target;
    fs::path written;  // "" when no file may appear
  };
  const TargetCase cases[] = {
      {"an absolute path", elsewhere.string(), elsewhere},
      {"a name from the working folder", "logs/other.log", dir_ / "logs" / "other.log"},
      {"the system log", "syslog", ""},
      {"no log", "", ""},
      {"a folder that is not there", (dir_ / "gone" / "x.log").string(), ""},
      {"a folder in place of the file", (dir_ / "logs").string(), ""},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Env.log_target = c.target;
    DoorLog(LogKind::kStart, "a call");  // returns whether or not the log could be written
    if (!c.written.empty()) {
      EXPECT_EQ((std::vector<std::string>{"node - START a call"}), LogBodies(c.written));
    }
    // A target that cannot be written must not fall back to the default file.
    EXPECT_FALSE(fs::exists(LogPath()));
  }
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

TEST_F(DoorLogTest, ProcessesAppendingAtOnceNeverInterleave) {
  constexpr int kWriters = 6;
  constexpr int kLines = 300;
  const std::string path = LogPath().string();
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Writer w repeats its own letter 200 + w times, so writer 2 writes 202 times c. Letter and
      // length together reveal a line that was cut or joined.
      const std::string body(200 + w, static_cast<char>('a' + w));
      bool ok = true;
      // The &= still makes every append after one has failed, and keeps the failure for the exit
      // status.
      for (int i = 0; i < kLines; ++i) ok &= AppendLogLine(path, body + "\n");
      // _exit leaves the child without running exit handlers or the fixture's teardown, which
      // belong to the parent.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadFileBytes(LogPath()));
  std::vector<int> per_writer(kWriters, 0);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_FALSE(line.empty());
    const int w = line[0] - 'a';
    // The letter is checked before it is used as an index into per_writer.
    ASSERT_TRUE(w >= 0 && w < kWriters) << line.substr(0, 20);
    ASSERT_EQ(std::string(200 + w, line[0]), line) << "a line mixed with another";
    ++per_writer[w];
  }
  // Six writers of 300 lines must leave 1800; fewer would mean that one append overwrote another.
  EXPECT_EQ(kWriters * kLines, lines);
  for (int n : per_writer) EXPECT_EQ(kLines, n);
}

// A remote call from a real configuration file and DOOR.SYS (node 7 on its line 4).
class CallLogTest : public DoorLogTest {
 protected:
  void SetUp() override {
    DoorLogTest::SetUp();
    // The port owns the device; line_ only borrows it, so a case can drop the carrier while the
    // call is running.
    Env.open_line = [this](int) {
      auto device = std::make_unique<FakeSerialDevice>();
      line_ = device.get();
      return std::unique_ptr<SerialDevice>(std::move(device));
    };
    // A call that keeps waiting for input ends with 99 instead of hanging the test.
    clock_.on_wait = [this] {
      if (++waits_ > 100000) EndProgram(99);
    };
    WriteFileBytes(dir_ / "bk.cfg", "GAP\r\n" + dir_.string() + "\r\nBoard\r\nSysop\r\n0\r\n");
    std::string door_sys = "COM1:\r\n2400\r\n8\r\n7\r\n";
    for (int line = 5; line <= 38; ++line) {
      std::string item = "0";
      if (line == 10) item = "CAROL \x1b[2JCALLER";
      if (line == 15) item = "20";
      if (line == 19) item = "50";
      if (line == 20) item = "GR";
      door_sys += item + "\r\n";
    }
    WriteFileBytes(dir_ / "DOOR.SYS", door_sys);
    SetCommandLine({"bk.cfg"});
  }
  int waits_ = 0;
};

TEST_F(CallLogTest, EachEndingIsNamedInTheEndLine) {
  struct EndingCase {
    const char* name;
    std::function<void()> end;
    const char* how;
  };
  // The carrier and signal cases end with code 0, so their wording must come from the line or the
  // signal, not the code. The time case needs no EndProgram, because EndIfTimeIsUp ends the call
  // itself.
  const EndingCase cases[] = {
      {"quit",
       [] {
         NoteCallEnding("quit");
         EndProgram(0);
       },
       "quit"},
      {"time up",
       [] {
         Call.TimeLimit = 0;
         EndIfTimeIsUp();
       },
       "time up"},
      {"a data file failure", [] { EndProgram(101); }, "error code 101"},
      {"carrier lost",
       [this] {
         line_->carrier = false;
         EndProgram(0);
       },
       "carrier lost"},
      {"a hang-up signal",
       [] {
         raise(SIGHUP);
         EndProgram(0);
       },
       "hang-up signal"},
      {"an ending nobody noted", [] { EndProgram(0); }, "ended"},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(LogPath());
    // Without this reset, the signal raised in one case would still be pending in the next and
    // could name its ending. Removing the log likewise leaves just this case's two lines.
    ResetHangupSignals();
    StartDoorSession();
    // Start-up and ending share one run, since the ending must find the shutdown that start-up
    // registered.
    RunUntilEnd([&] {
      DoorStartup();
      c.end();
    });
    const std::vector<std::string> bodies = Bodies();
    ASSERT_EQ(2u, bodies.size());
    // The name from the drop file is cleaned before it is used, and again for the log.
    EXPECT_EQ("node 7 START CAROL [2JCALLER on COM1 at 2400 bps, level 20", bodies[0]);
    EXPECT_EQ(std::string("node 7 END ") + c.how + " after 0 minutes", bodies[1]);
  }
}

TEST_F(CallLogTest, AStartupFailureIsOneLineAndNoCall) {
  fs::remove(dir_ / "DOOR.SYS");
  // RunUntilEnd gives -1 when the function returns normally, so any other value shows that
  // start-up ended the program.
  EXPECT_NE(-1, RunUntilEnd([] { DoorStartup(); }));
  const std::vector<std::string> bodies = Bodies();
  ASSERT_EQ(1u, bodies.size());
  // The node is a dash because it would have come from the absent DOOR.SYS.
  EXPECT_EQ("node - STARTUP ERROR: " + dir_.string() + "/DOOR.SYS not found!", bodies[0]);
}

}  // namespace
}  // namespace bk
