// The main program: start-up order and its decisions (sysop, look, the door's 30 minutes), the
// local status lines, the main menu in both looks and its key sets, the exit banner.
#include "door/app/main_menu.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/screens/color_roles.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The 58-character box line of the plain menu: 21 spaces, a corner, 35 double lines, a corner.
std::string BoxEdge(char left, char right) {
  return std::string(21, ' ') + left + std::string(35, '\xCD') + right;
}

class MainMenuTest : public DoorTest {
 protected:
  void TearDown() override {
    unsetenv("BOARDKEEP_CHARSET");
    DoorTest::TearDown();
  }
  void WriteConfig() { WriteFileBytes(dir_ / "door.cfg", "GAP\r\n.\r\nBoard\r\nSysop\r\n0\r\n"); }

  // A remote call from DOOR.SYS on a fake COM1; the caller's keys are queued before the start.
  void StartRemote(int level, int minutes, const std::string& keys) {
    WriteConfig();
    std::string door_sys =
        "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nJOHN CALLER\r\n"
        "CITY, ST\r\n555-1212\r\n555-1212\r\nPW\r\n" +
        std::to_string(level) + "\r\n1\r\n01/01/93\r\n" + std::to_string(minutes * 60) + "\r\n" +
        std::to_string(minutes) + "\r\nGR\r\n";
    for (int i = 21; i <= 38; ++i) door_sys += "0\r\n";
    WriteFileBytes(dir_ / "DOOR.SYS", door_sys);
    sent_.clear();
    Env.open_line = [this, keys](int) {
      opened_ = true;
      return std::unique_ptr<SerialDevice>(std::make_unique<RecordingLine>(keys, &sent_));
    };
    SetCommandLine({"door.cfg"});
    // The caller's keys wait on the line from the start: the terminal probe would take them.
    setenv("BOARDKEEP_CHARSET", "cp437", 1);
  }

  void WriteColors(int16_t sysop_level, uint8_t extended_ansi) {
    ColorScheme scheme;
    scheme.SysopLevel = sysop_level;
    scheme.ExtendedAnsi = extended_ansi;
    ColorBytes bytes = EncodeColorScheme(scheme);
    WriteFileBytes(dir_ / "Color.Dat", std::string(bytes.begin(), bytes.end()));
  }

  // Local keys typed one at a time whenever the door waits with none pending (the pause prompt
  // throws away keys typed ahead of it); `watch` runs on every wait after that.
  void TypeWhileWaiting(const std::string& keys, std::function<void()> watch = nullptr) {
    typed_ = keys;
    clock_.on_wait = [this, watch = std::move(watch)] {
      if (console_.keys.empty() && !typed_.empty()) {
        console_.Type(typed_.substr(0, 1));
        typed_.erase(0, 1);
      }
      if (watch) watch();
    };
  }

  // Keeps the first screen that shows `text` at a wait.
  std::function<void()> Snapshot(const std::string& text, Cells& screen, bool& seen) {
    return [&screen, &seen, text] {
      if (!seen && LocalScreen.DebugDump().find(text) != std::string::npos) {
        screen = LocalScreen;
        seen = true;
      }
    };
  }

  std::string typed_;
  std::string sent_;     // what the caller of StartRemote was sent
  bool opened_ = false;  // the door opened the caller's line

  // Runs the menu loop with the caller's keys; the loop must come back on its own (Q).
  std::string RunMenu(const std::string& keys) {
    GoRemote();
    Call.LogonTime = TimeOfDay();
    line_->Feed(keys);
    EXPECT_EQ(-1, RunUntilEnd(MainMenuLoop)) << "the menu did not return on Q";
    return TakeSent();
  }
};

TEST_F(MainMenuTest, PlainMenuForTheSysopOnTheLocalScreen) {
  IsSysop = true;
  DrawMainMenu();
  EXPECT_EQ(std::string(16, ' ') + "BoardKeep v1.4", Row(1));
  EXPECT_EQ(5, LocalScreen.At(17, 1).attr);   // magenta
  EXPECT_EQ(13, LocalScreen.At(27, 1).attr);  // light magenta
  EXPECT_EQ(BoxEdge('\xC9', '\xBB'), Row(4));
  const char* items[] = {"<A> -  Add a BBS",        "<B> -  Display BBS List",
                         "<D> -  Delete a BBS",     "<E> -  Edit a BBS",
                         "<S> -  Search for a BBS", "<X> -  Download BBSList",
                         "<?> -  This Menu",        "<Z> -  Setup",
                         "<Q> -  Quit to BBS"};
  for (int i = 0; i < 9; ++i) {
    std::string item = items[i];
    item.resize(29, ' ');
    EXPECT_EQ(std::string(21, ' ') + "\xBA      " + item + "\xBA", Row(5 + i));
  }
  EXPECT_EQ(BoxEdge('\xC8', '\xBC'), Row(14));
  EXPECT_EQ(16, WhereY());
  EXPECT_EQ(1, WhereX());
  // The colour roles of the default scheme along one item row.
  const struct {
    int col;
    uint8_t attr;
  } cells[] = {{22, 5}, {29, 4}, {30, 13}, {31, 4}, {33, 15}, {36, 1}, {58, 5}};
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.col);
    EXPECT_EQ(cell.attr, LocalScreen.At(cell.col, 5).attr);
  }
}

TEST_F(MainMenuTest, PlainMenuForACallerLacksSetup) {
  DrawMainMenu();
  EXPECT_EQ(std::string::npos, LocalScreen.DebugDump().find("Setup"));
  EXPECT_NE(std::string::npos, Row(12).find("<Q> -  Quit to BBS"));
  EXPECT_EQ(BoxEdge('\xC8', '\xBC'), Row(13));
}

TEST_F(MainMenuTest, PlainMenuSendsTheSameBytesTheLocalScreenShows) {
  GoRemote();
  Colors.BoxLineColor = 2;
  DrawMainMenu();
  std::string sent = TakeSent();
  std::string row = AnsiColorText(2) + std::string(21, ' ') + "\xBA      " + AnsiColorText(4) +
                    "<" + AnsiColorText(13) + "X" + AnsiColorText(4) + "> " + AnsiColorText(15) +
                    "-  " + AnsiColorText(1) + "Download BBSList      " + AnsiColorText(2) + "\xBA";
  EXPECT_NE(std::string::npos, sent.find(row));
  EXPECT_EQ(2, LocalScreen.At(22, 4).attr);

  Call.AnsiEnabled = false;
  DrawMainMenu();
  sent = TakeSent();
  EXPECT_EQ(std::string::npos, sent.find('\x1b'));
  EXPECT_NE(std::string::npos, sent.find("<E> -  Edit a BBS"));
}

TEST_F(MainMenuTest, ArtMenuPicksTheVariantAndPlacesTheCursor) {
  Colors.ExtendedAnsi = 1;
  for (bool sysop : {true, false}) {
    SCOPED_TRACE(sysop);
    IsSysop = sysop;
    DrawMainMenu();
    EXPECT_EQ(std::string(16, ' ') + "BoardKeep v1.4", Row(1));
    EXPECT_EQ(sysop, LocalScreen.DebugDump().find("Setup Menu") != std::string::npos);
    EXPECT_EQ(36, WhereX());
    EXPECT_EQ(17, WhereY());
  }
}

struct KeyCase {
  const char* name;
  bool sysop;
  const char* keys;
  int menus;         // times the menu was drawn
  const char* echo;  // an echo the keys must produce ("" for none but Quit)
};
constexpr KeyCase kKeyCases[] = {
    {"quit", false, "q", 1, ""},
    {"show menu", false, "?Q", 2, "Show Menu"},
    {"L and M redraw without an echo", true, "LMQ", 3, ""},
    {"C redraws for a caller", false, "CQ", 2, ""},
    {"C is not in the sysop's set", true, "CQ", 1, ""},
    {"Z is not in a caller's set", false, "ZQ", 1, ""},
    {"keys outside the set are ignored", false, "F1 \rQ", 1, ""},
};

TEST_F(MainMenuTest, KeySetsEchoesAndRedraws) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    IsSysop = c.sysop;
    std::string sent = RunMenu(c.keys);
    EXPECT_EQ(static_cast<size_t>(c.menus), Count(sent, "BoardKeep "));
    EXPECT_NE(std::string::npos, sent.rfind("Quit"));
    if (*c.echo != '\0') {
      EXPECT_NE(std::string::npos, sent.find(c.echo));
    }
    // An echo is followed by its line end; the menu items are padded with blanks instead.
    for (std::string echo : {"Show Menu", "Setup", "Add a BBS"}) {
      if (echo != c.echo) {
        EXPECT_EQ(std::string::npos, sent.find(echo + "\x1b")) << echo;
      }
    }
  }
}

// Each feature key: its echo, then the feature's first screen. The caller types nothing more, so
// the feature's first wait ends the call through the idle limit.
TEST_F(MainMenuTest, FeatureKeysRunTheirFeatures) {
  const struct {
    const char* key;
    const char* echo;
    const char* shows;
  } cases[] = {
      {"A", "Add a BBS", "        Area Code "},
      {"B", "Display List", "BBS Name       "},
      {"D", "Delete a BBS", "Enter string for board name search"},
      {"E", "Edit a BBS", "Enter string for board name search"},
      {"S", "Search for a BBS", "Search For "},
      {"X", "Download List", "YModem-G"},
  };
  EnsureListingDatabase(Env.working_folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    GoRemote();
    Call.LogonTime = TimeOfDay();
    line_->Feed(c.key);
    EXPECT_EQ(0, RunUntilEnd(MainMenuLoop));
    std::string sent = TakeSent();
    size_t echo = sent.find(std::string(c.echo) + "\x1b");
    ASSERT_NE(std::string::npos, echo);
    EXPECT_NE(std::string::npos, sent.find(c.shows, echo));
    EXPECT_NE(std::string::npos, sent.find("Keyboard input time has expired!", echo));
  }
}

TEST_F(MainMenuTest, ZRunsTheSetupMenuForTheSysop) {
  IsSysop = true;
  // the setup saves the scheme into the Color.Dat that start-up made
  LoadColorScheme(Env.working_folder);
  std::string sent = RunMenu("ZQQ");
  size_t echo = sent.find("Setup\x1b");
  ASSERT_NE(std::string::npos, echo);
  // The setup menu (its first item), left with its own Q, then the main menu once more.
  size_t setup = sent.find("Boxes/Lines", echo);
  ASSERT_NE(std::string::npos, setup);
  EXPECT_NE(std::string::npos, sent.find("Quit to BBS", setup));
}

TEST_F(MainMenuTest, PlainPromptAfterTheMenu) {
  std::string sent = RunMenu("Q");
  std::string prompt = AnsiColorText(13) + std::string(30, ' ') + "Which " + AnsiColorText(15) +
                       ": " + AnsiColorText(9) + "Quit";
  EXPECT_NE(std::string::npos, sent.find(prompt));
}

TEST_F(MainMenuTest, LocalStatusLinesStayOffTheLine) {
  GoRemote();
  Call.ComPort = 2;
  Call.LockedRate = 19200;
  ListingCount = 4;
  WriteLocalStatusLines();
  EXPECT_EQ("Comport                   : 2", Row(1));
  EXPECT_EQ("Locked Port Rate          : 19200", Row(2));
  EXPECT_EQ("Total Systems in DataBase : 4", Row(3));
  EXPECT_EQ(4, WhereY());
  EXPECT_EQ(7, LocalScreen.At(1, 1).attr);
  EXPECT_EQ(std::string::npos, TakeSent().find("Comport"));
}

TEST_F(MainMenuTest, LocalRunCreatesTheDataFilesAndEndsWithTheBanner) {
  WriteConfig();
  SetCommandLine({"door.cfg", "/l"});
  Cells title;
  bool seen = false;
  TypeWhileWaiting("Sam Sysop\r Q", Snapshot("v1.4", title, seen));
  EXPECT_EQ(0, RunUntilEnd(RunDoor));
  EXPECT_EQ(5300u, ReadFileBytes(dir_ / "BrdKeep.Dat").size());
  EXPECT_EQ(17u, ReadFileBytes(dir_ / "Color.Dat").size());
  EXPECT_EQ(4868u, ReadFileBytes(dir_ / "Protos.Dat").size());
  EXPECT_EQ(4, ListingCount);
  EXPECT_EQ(30, Call.TimeLimit);
  EXPECT_TRUE(IsSysop);  // the sysop at the console, the sysop level still unset
  EXPECT_TRUE(ExtendedAnsiActive());
  // Title, art look: the version label inside the plate, bright white on light grey.
  ASSERT_TRUE(seen);
  EXPECT_EQ("v1.4", title.RowText(13).substr(42, 4)) << title.DebugDump();
  EXPECT_EQ(0x7F, title.At(43, 13).attr);
  EXPECT_EQ('[', title.At(34, 21).ch);  // the pause prompt under the panel
  std::string screen = LocalScreen.DebugDump();
  EXPECT_NE(std::string::npos, screen.find("BoardKeep v1.4\n")) << screen;
  EXPECT_NE(std::string::npos, screen.find("Compiled : 09/10/93\n")) << screen;
}

TEST_F(MainMenuTest, PlainTitleCentresTheVersion) {
  WriteConfig();
  WriteColors(0, 0);
  SetCommandLine({"door.cfg", "/L"});
  Cells title;
  bool seen = false;
  TypeWhileWaiting("Sam\r Q", Snapshot("v 1.4", title, seen));
  EXPECT_EQ(0, RunUntilEnd(RunDoor));
  ASSERT_TRUE(seen);
  EXPECT_FALSE(ExtendedAnsiActive());
  EXPECT_EQ(std::string(37, ' ') + "v 1.4", title.RowText(19).substr(0, 42)) << title.DebugDump();
  EXPECT_EQ(15, title.At(38, 19).attr);
  EXPECT_EQ(std::string(33, ' ') + "[", title.RowText(20).substr(0, 34));
}

struct SysopCase {
  const char* name;
  int level;
  int16_t sysop_level;
  bool sysop;
};
constexpr SysopCase kSysopCases[] = {
    {"level equal to the sysop level", 50, 50, true},
    {"level below it", 49, 50, false},
    // A drop file's level below 0 reads as 0; a sysop level below 0 then admits every caller.
    {"signed comparison", 0, -5, true},
    {"negative level from the drop file", -6, 0, false},
    {"negative level against a negative sysop level", -6, -5, true},
    // A sysop level never set (0) admits no caller from the line, whatever the level.
    {"unset sysop level, level 0", 0, 0, false},
    {"unset sysop level, high level", 32000, 0, false},
};

TEST_F(MainMenuTest, RemoteCallerSysopTestAndThirtyMinutes) {
  for (const SysopCase& c : kSysopCases) {
    SCOPED_TRACE(c.name);
    WriteColors(c.sysop_level, 1);
    StartRemote(c.level, 120, " Q");
    EXPECT_EQ(0, RunUntilEnd(RunDoor));
    EXPECT_EQ(c.sysop, IsSysop);
    EXPECT_EQ(30, Call.TimeLimit);
    EXPECT_TRUE(opened_);
    EXPECT_NE(std::string::npos, sent_.find("Quit")) << "the caller did not reach the menu";
  }
}

// The BBS's time left caps the door's 30 minutes; under a minute ends the call before the title.
TEST_F(MainMenuTest, AllowanceIsTheSmallerOfThirtyMinutesAndTheBbssTime) {
  const struct {
    int minutes;
    int16_t limit;
  } cases[] = {{120, 30}, {30, 30}, {12, 12}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    WriteColors(50, 1);
    StartRemote(10, c.minutes, " Q");
    EXPECT_EQ(0, RunUntilEnd(RunDoor));
    EXPECT_EQ(c.limit, Call.TimeLimit);
    EXPECT_NE(std::string::npos, sent_.find("Quit")) << "the caller did not reach the menu";
  }
  WriteColors(50, 1);
  StartRemote(10, 0, " Q");
  EXPECT_EQ(0, RunUntilEnd(RunDoor));
  EXPECT_NE(std::string::npos, sent_.find("Sorry, your time has expired!"));
  EXPECT_EQ(std::string::npos, sent_.find("v1.4")) << "the title was shown";
  EXPECT_EQ(std::string::npos, sent_.find("Quit"));
}

TEST_F(MainMenuTest, RemoteExitBannerAtRow23) {
  StartRemote(10, 60, " Q");
  ASSERT_EQ(0, RunUntilEnd(RunDoor));
  const std::string& sent = sent_;
  size_t banner = sent.find("BoardKeep v1.4\x1b");
  ASSERT_NE(std::string::npos, banner);
  size_t before = sent.rfind("Quit");
  ASSERT_NE(std::string::npos, before);
  std::string tail = sent.substr(before, banner - before);
  EXPECT_NE(std::string::npos, tail.find("\x1b[23;1H")) << tail;
  EXPECT_NE(std::string::npos, sent.find("Compiled ", banner));
  EXPECT_NE(std::string::npos, sent.find("09/10/93", banner));
}

}  // namespace
}  // namespace bk
