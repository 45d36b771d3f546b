// BoardKeep.ini: the reader's rules (case, comments, switches, ranges, problems), the text the
// writer makes, the file made on the first load, and files the door must not read.
#include "door/data/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/app/door_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// One row of the parser table. A row gives the text to parse and a function that edits a default
// DoorSettings, so it states just the fields the text should change.
struct ParseCase {
  const char* name;
  const char* text;
  std::function<void(DoorSettings&)> expect;  // what differs from the defaults
  // The exact number of problems, so a refused line must be reported as well as leave its default
  // in place.
  size_t problems;
};

// Each row is parsed into its own settings and problem list, so rows don't depend on their order.
// Values at a limit and just past it are spread over several rows: timeout = 1 is taken, timeout =
// 301 is refused.
const ParseCase kParseCases[] = {
    {"empty file", "", [](DoorSettings&) {}, 0},
    {"every key set",
     "[internet]\nrows = off\n[check]\nparallel = 256\ntimeout = 1\nallow_private = on\n"
     "hide_down_days = 0\n[visit]\nenabled = on\nonly_up = on\nmin_level = 32767\n"
     "allow_private = on\n",
     [](DoorSettings& s) {
       // allow_private stands under both [check] and [visit] and sets two different fields, so a
       // key is looked up together with its section.
       s.internet_rows = false;
       s.check_parallel = 256;
       s.check_timeout = 1;
       s.check_allow_private = true;
       s.check_hide_down_days = 0;
       s.visit_enabled = true;
       s.visit_only_up = true;
       s.visit_min_level = 32767;
       s.visit_allow_private = true;
     },
     0},
    {"case, blanks, CRLF and comments",
     "; a comment\r\n# another\r\n  [ VISIT ]  ; trailing\r\n\tEnabled\t=\tYES   # why\r\n"
     "MIN_LEVEL=20\r\n",
     [](DoorSettings& s) {
       // The carriage returns, the tabs round the equals sign and the trailing comments must not
       // become part of a value: YES still reads as on and 20 as a number.
       s.visit_enabled = true;
       s.visit_min_level = 20;
     },
     0},
    {"switch words",
     "[check]\nallow_private = true\n[visit]\nenabled = 1\nonly_up = No\n[internet]\nrows=FALSE\n",
     [](DoorSettings& s) {
       // only_up = No gives the value the default already has, so it isn't listed here. The count
       // of zero problems shows that the word was accepted.
       s.check_allow_private = true;
       s.visit_enabled = true;
       s.internet_rows = false;
     },
     0},
    {"the last of a repeated key", "[check]\ntimeout = 5\ntimeout = 7\n",
     [](DoorSettings& s) { s.check_timeout = 7; }, 0},
    {"byte-order mark", "\xEF\xBB\xBF[check]\nparallel = 4\n",
     [](DoorSettings& s) { s.check_parallel = 4; }, 0},
    {"out of range keeps the default",
     "[check]\nparallel = 0\ntimeout = 301\n[visit]\nmin_level = -1\n", [](DoorSettings&) {}, 3},
    {"not a number, not a switch",
     "[check]\nparallel = 12x\ntimeout = $10\nhide_down_days =\n[visit]\nenabled = maybe\n",
     [](DoorSettings&) {}, 4},
    {"a number too long for any type", "[visit]\nmin_level = 99999999999999999999\n",
     [](DoorSettings&) {}, 1},
    {"good lines beside bad ones", "[check]\nparallel = 500\ntimeout = 20\n",
     [](DoorSettings& s) { s.check_timeout = 20; }, 1},
    {"unknown key", "[check]\nspeed = 3\nparallel = 8\n",
     [](DoorSettings& s) { s.check_parallel = 8; }, 1},
    {"a known key in the wrong section", "[internet]\ntimeout = 5\n", [](DoorSettings&) {}, 1},
    {"unknown section: one problem, its keys ignored",
     "[colors]\nrows = off\nfoo = 1\n[internet]\nrows = off\n",
     [](DoorSettings& s) { s.internet_rows = false; }, 1},
    {"key before any section", "rows = off\n", [](DoorSettings&) {}, 1},
    {"neither a key nor a section", "[check]\njust words\n[visit\nenabled = on\n",
     [](DoorSettings&) {}, 2},
};

TEST(SettingsParseTest, TableOfCases) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> problems;
    DoorSettings want;
    // Start from the defaults and apply the row's differences. Comparing whole settings also
    // catches a line that changes a field it should leave alone.
    c.expect(want);
    EXPECT_EQ(want, ParseSettings(c.text, &problems));
    // The first problem is printed to explain a wrong count; the empty test keeps problems[0] from
    // being read when there is none.
    EXPECT_EQ(c.problems, problems.size()) << (problems.empty() ? "" : problems[0]);
  }
}

TEST(SettingsParseTest, ProblemSaysWhereAndWhatIsUsed) {
  std::vector<std::string> problems;
  ParseSettings("[check]\n\ntimeout = 900\n[nope]\n", &problems);
  ASSERT_EQ(2u, problems.size());
  EXPECT_EQ(
      "BoardKeep.ini line 3: [check] timeout = '900' is not a number from 1 to 300; the "
      "default 10 is used",
      problems[0]);
  EXPECT_EQ("BoardKeep.ini line 4: unknown section [nope]; its keys are ignored", problems[1]);
}

// Writer and reader must agree: settings that differ from the defaults go through SettingsText and
// ParseSettings and come back equal, with no problems. Then the layout of the text is checked for
// the fields in SettingFields().
TEST(SettingsTextTest, EveryKeyHasACommentAndTheTextReadsBack) {
  DoorSettings changed;
  changed.internet_rows = false;
  changed.check_parallel = 7;
  changed.check_hide_down_days = 3650;
  changed.visit_enabled = true;
  changed.visit_min_level = 50;
  const std::string text = SettingsText(changed);
  std::vector<std::string> problems;
  EXPECT_EQ(changed, ParseSettings(text, &problems));
  EXPECT_TRUE(problems.empty());
  for (const SettingField& field : SettingFields()) {
    SCOPED_TRACE(field.key);
    // The leading newline ties the match to the start of a line, so a key's name inside a comment
    // isn't taken for the key. The position found is the newline that ends the line above.
    const size_t at = text.find("\n" + std::string(field.key) + " = ");
    ASSERT_NE(std::string::npos, at);
    const size_t comment = text.rfind("\n; ", at - 1);
    ASSERT_NE(std::string::npos, comment);
    // The comment's own line must end at the newline where the key's line begins. In "\n;
    // text\nrows = on" the comment is found at 0 and both sides of this check are 7.
    EXPECT_EQ(at, text.find('\n', comment + 1)) << "the comment stands on the key's line above";
  }
  EXPECT_NE(std::string::npos, SettingsText(DoorSettings{}).find("[visit]\n"));
  EXPECT_NE(std::string::npos, SettingsText(DoorSettings{}).find("\nrows = on\n"));
}

// Works in the temporary folder that DoorTest makes. IniPath() just names the file and doesn't
// create it, so a test decides what the load finds there.
class SettingsFileTest : public DoorTest {
 protected:
  std::string FolderName() const { return dir_.string(); }
  fs::path IniPath() const { return dir_ / kSettingsFileName; }
};

TEST_F(SettingsFileTest, FirstLoadMakesTheFileWithTheDefaults) {
  std::vector<std::string> problems;
  // A missing file is no problem to report: the load returns the defaults, leaves the list empty
  // and writes the file, whose bytes must equal the writer's text for the defaults.
  EXPECT_EQ(DoorSettings{}, LoadSettings(FolderName(), &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(SettingsText(DoorSettings{}), ReadFileBytes(IniPath()));
  // Nothing else is left in the folder: the temporary file is gone.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(1, entries);
}

TEST_F(SettingsFileTest, SavedSettingsAreLoadedAndAFileInAnotherCaseIsFound) {
  DoorSettings changed;
  changed.check_timeout = 42;
  ASSERT_TRUE(SaveSettings(FolderName(), changed).ok());
  // The problem list is optional; nullptr is passed where the test has no use for it.
  EXPECT_EQ(changed, LoadSettings(FolderName(), nullptr));
  // This needs a file system that tells upper from lower case; elsewhere both spellings would name
  // the same file and the last check would fail.
  fs::rename(IniPath(), dir_ / "BOARDKEEP.INI");
  EXPECT_EQ(changed, LoadSettings(FolderName(), nullptr));
  EXPECT_FALSE(fs::exists(IniPath())) << "the existing spelling is used, not a second file";
}

TEST_F(SettingsFileTest, FilesThatAreNotReadGiveTheDefaultsAndOneProblem) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* problem;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); },
       "BoardKeep.ini is not a regular file; the defaults are used"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); },
       "BoardKeep.ini is not a regular file; the defaults are used"},
      {"over 64 KB",
       [](const fs::path& p) {
         // The two good lines are 20 bytes long, so the file is 20 bytes over the bound. If it
         // were read in spite of that, timeout would be 5 and not the default.
         WriteFileBytes(p, "[check]\ntimeout = 5\n" + std::string(kMostSettingsBytes, ';'));
       },
       "BoardKeep.ini is over 64 KB; the defaults are used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before leaves a FIFO or a folder at this path, and remove_all takes away either; on
    // the first pass there is nothing to remove.
    fs::remove_all(IniPath());
    c.make(IniPath());
    std::vector<std::string> problems;
    // Opening a FIFO for reading normally waits until somebody writes to it, so a load that did so
    // would hang here instead of failing.
    EXPECT_EQ(DoorSettings{}, LoadSettings(FolderName(), &problems));
    EXPECT_EQ(std::vector<std::string>{c.problem}, problems);
  }
  // Exactly at the bound it is still read.
  fs::remove_all(IniPath());
  std::string text = "[check]\ntimeout = 5\n";
  // Padding with newlines brings the text to the exact bound without adding settings or problems.
  text.resize(kMostSettingsBytes, '\n');
  WriteFileBytes(IniPath(), text);
  EXPECT_EQ(5, LoadSettings(FolderName(), nullptr).check_timeout);
}

TEST_F(SettingsFileTest, AFolderThatCannotHoldTheFileGivesTheDefaults) {
  // A folder that is not there: nothing can be made in it, whoever the test runs as.
  const fs::path gone = dir_ / "node1";
  std::vector<std::string> problems;
  // The missing folder is reported as a failure to create the file, not to read it. SaveSettings
  // gives the same DOS error 2 in its result.
  EXPECT_EQ(DoorSettings{}, LoadSettings(gone.string(), &problems));
  EXPECT_EQ(std::vector<std::string>{"BoardKeep.ini cannot be created (DOS error 2 on create); "
                                     "the defaults are used"},
            problems);
  EXPECT_EQ(2, SaveSettings(gone.string(), DoorSettings{}).dos_error);
  // A "folder" that is a file cannot even be looked into.
  WriteFileBytes(gone, "x");
  problems.clear();
  EXPECT_EQ(DoorSettings{}, LoadSettings(gone.string(), &problems));
  EXPECT_EQ(std::vector<std::string>{"BoardKeep.ini cannot be read (DOS error 3 on open); "
                                     "the defaults are used"},
            problems);
}

TEST_F(SettingsFileTest, StartUpReportsEachProblemOnceAndKeepsTheSettings) {
  // SetUp cleared the log target, so a test that reads the log has to name one before the settings
  // are loaded.
  Env.log_target = "test.log";
  WriteFileBytes(IniPath(), "[check]\ntimeout = 0\nparallel = 3\n[visit]\nwho = me\n");
  LoadDoorSettings(Env.working_folder);
  EXPECT_EQ(3, Settings().check_parallel);
  EXPECT_EQ(10, Settings().check_timeout);
  const std::vector<std::string> lines = LogBodies(dir_ / "test.log");
  ASSERT_EQ(2u, lines.size());
  // A result of 0 from find means that the line starts with this text; the rest of the message is
  // left open.
  EXPECT_EQ(0u, lines[0].find("node - SETTINGS BoardKeep.ini line 2: [check] timeout")) << lines[0];
  EXPECT_EQ("node - SETTINGS BoardKeep.ini line 5: unknown key 'who' in [visit]", lines[1]);

  DoorSettings changed = Settings();
  changed.visit_only_up = true;
  // Saving changes both the settings in use and the file, so the two are checked separately.
  EXPECT_TRUE(SaveDoorSettings(Env.working_folder, changed));
  EXPECT_TRUE(Settings().visit_only_up);
  EXPECT_TRUE(LoadSettings(FolderName(), nullptr).visit_only_up);
  StartDoorSession();
  // A new session goes back to the defaults and doesn't reread the file, which still holds
  // parallel = 3 and only_up on.
  EXPECT_EQ(DoorSettings{}, Settings());
}

}  // namespace
}  // namespace bk
