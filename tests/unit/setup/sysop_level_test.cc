// The sysop level: its notice and question in both looks, what the setup stores, and who counts
// as the sysop at the next start (a level of 0, never set, leaves only the console's call).
#include "door/setup/sysop_level.h"

#include <memory>
#include <string>

#include "door/app/main_menu.h"
#include "door/data/color_scheme.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/setup/setup_menu.h"
#include "tests/unit/case_name.h"
#include "tests/unit/record_bytes.h"
#include "tests/unit/setup/setup_menu_fixture.h"

namespace bk {
namespace {

using color_layout::kSysopLevel;

class SysopLevelTest : public SetupTest {};

TEST_F(SysopLevelTest, PlainNoticeIsCentredUnderWhatWasShown) {
  Colors.SysopLevel = 250;
  Colors.BoxLineColor = 2;
  Colors.MenuDescriptionColor = 6;
  Run(ShowSysopLevel, "");
  EXPECT_EQ(std::string(21, ' ') + '\xC9' + std::string(35, '\xCD') + '\xBB', Row(1));
  EXPECT_EQ(std::string(28, ' ') + "Current SecLevel is 250", Row(2));
  EXPECT_EQ(std::string(21, ' ') + '\xC8' + std::string(35, '\xCD') + '\xBC', Row(3));
  EXPECT_EQ(2, LocalScreen.At(22, 1).attr);
  EXPECT_EQ(6, LocalScreen.At(29, 2).attr);
  EXPECT_EQ(2, LocalScreen.At(58, 3).attr);
  EXPECT_EQ(6, WhereY());
  EXPECT_EQ(1, WhereX());
}

TEST_F(SysopLevelTest, PlainQuestionAfterTheNotice) {
  std::string sent = Run(SetSysopLevel, "42\r");
  std::string prompt = AnsiColorText(3) + std::string(25, ' ') + "What SecLevel " +
                       AnsiColorText(15) + "\xAF\xAF " + AnsiColorText(9) + "42";
  size_t notice = sent.find("Current SecLevel is 0");
  ASSERT_NE(std::string::npos, notice);
  EXPECT_NE(std::string::npos, sent.find(prompt, notice));
  EXPECT_EQ(42, Colors.SysopLevel);
}

struct EntryCase {
  const char* name;
  const char* entries;
  int16_t stored;
  size_t questions;
};
constexpr EntryCase kEntryCases[] = {
    {"9999 is asked again, 9998 stored", "9999\r9998\r", 9998, 2},
    {"minus 1 is asked again", "-1\r25\r", 25, 2},
    {"minus 0 keeps", "-0\r", 50, 1},
    {"a lone minus keeps", "-\r", 50, 1},
    {"1 is the lowest", "1\r", 1, 1},
    {"0 keeps", "0\r", 50, 1},
    {"empty keeps", "\r", 50, 1},
    {"not a number keeps", "abc\r", 50, 1},
    {"four characters at most", "12345\r", 1234, 1},
    {"leading blanks", "  7\r", 7, 1},
};

class SysopLevelEntryTest : public SysopLevelTest, public testing::WithParamInterface<EntryCase> {};

TEST_P(SysopLevelEntryTest, SetupKeyHStoresOneTo9998) {
  const EntryCase& c = GetParam();
  Colors.SysopLevel = 50;
  SaveColorScheme(Env.working_folder);
  std::string sent = Run(SetupPass, std::string("H") + c.entries);
  EXPECT_NE(std::string::npos, sent.find("Setup SecLev\x1b"));
  EXPECT_EQ(c.questions, Count(sent, "What SecLevel "));
  EXPECT_EQ(c.stored, ColorFileField(kSysopLevel));
}

INSTANTIATE_TEST_SUITE_P(Entries, SysopLevelEntryTest, testing::ValuesIn(kEntryCases),
                         [](const testing::TestParamInfo<EntryCase>& param_info) {
                           return CaseName(param_info.param.name);
                         });

TEST_F(SysopLevelTest, ArtBoxReadsAtTheMarkerAndRepeatsOnTheNextLine) {
  UseArtLook(true);
  Colors.SysopLevel = 100;
  std::string sent = Run(SetSysopLevel, "9999\r77\r");
  // "Current SecLevel is 100" (23 characters) centred on column 38 of row 12.
  EXPECT_EQ("Current SecLevel is 100", RowPart(12, 27, 23));
  EXPECT_EQ(0x70, LocalScreen.At(27, 12).attr);
  EXPECT_EQ(0xAF, LocalScreen.At(35, 13).ch);  // the box's marker
  EXPECT_EQ("9999", RowPart(13, 38, 4));
  EXPECT_EQ("77", RowPart(14, 1, 2));
  EXPECT_EQ(std::string::npos, sent.find("What SecLevel"));
  EXPECT_EQ(77, Colors.SysopLevel);
}

// Whole door runs: a local logon at the console, or a caller from DOOR.SYS on a fake COM1.
class SysopDecisionTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    WriteFileBytes(dir_ / "door.cfg", "GAP\r\n.\r\nBoard\r\nSysop\r\n0\r\n");
  }

  void WriteSysopLevel(int16_t level) {
    ColorScheme scheme;
    scheme.SysopLevel = level;
    ColorBytes bytes = EncodeColorScheme(scheme);
    WriteFileBytes(dir_ / kColorFileName, std::string(bytes.begin(), bytes.end()));
  }

  // The local sysop's keys, typed one at a time whenever the door waits with none pending (the
  // pause prompt throws away keys typed ahead of it).
  void RunLocal(const std::string& keys) {
    ResetCallState();  // a fresh process: nothing left from an earlier run of the test
    typed_ = keys;
    clock_.on_wait = [this] {
      if (console_.keys.empty() && !typed_.empty()) {
        console_.Type(typed_.substr(0, 1));
        typed_.erase(0, 1);
      }
    };
    SetCommandLine({"door.cfg", "/L"});
    EXPECT_EQ(0, RunUntilEnd(RunDoor));
    EXPECT_TRUE(typed_.empty());
    clock_.on_wait = nullptr;
  }

  // A caller of the given level who passes the title and quits.
  void RunRemote(int level) {
    std::string door_sys =
        "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nJOHN CALLER\r\n"
        "CITY, ST\r\n555-1212\r\n555-1212\r\nPW\r\n" +
        std::to_string(level) + "\r\n1\r\n01/01/93\r\n3600\r\n60\r\nGR\r\n";
    for (int i = 21; i <= 38; ++i) door_sys += "0\r\n";
    WriteFileBytes(dir_ / "DOOR.SYS", door_sys);
    Env.open_line = [](int) {
      auto line = std::make_unique<FakeSerialDevice>();
      line->Feed(" Q");
      return std::unique_ptr<SerialDevice>(std::move(line));
    };
    ResetCallState();
    SetCommandLine({"door.cfg"});
    EXPECT_EQ(0, RunUntilEnd(RunDoor));
  }

  std::string typed_;
};

TEST_F(SysopDecisionTest, UnsetLevelMakesOnlyTheConsoleCallTheSysop) {
  WriteSysopLevel(0);
  RunLocal("Sam Sysop\r Q");
  EXPECT_TRUE(IsSysop);
  for (int level : {0, 10, 9999, 32767}) {
    SCOPED_TRACE(level);
    RunRemote(level);
    EXPECT_FALSE(IsSysop);
  }
}

struct SetLevelCase {
  int16_t sysop_level;
  int caller_level;
  bool sysop;
};
constexpr SetLevelCase kSetLevelCases[] = {
    {100, 100, true}, {100, 99, false}, {1, 1, true}, {1, 0, false}, {9998, 10000, true},
};

TEST_F(SysopDecisionTest, SetLevelComparesTheCallersLevel) {
  for (const SetLevelCase& c : kSetLevelCases) {
    SCOPED_TRACE(testing::Message() << c.caller_level << " against " << c.sysop_level);
    WriteSysopLevel(c.sysop_level);
    RunRemote(c.caller_level);
    EXPECT_EQ(c.sysop, IsSysop);
  }
  // The local logon has level 0: once a level is set, the console follows the same rule.
  WriteSysopLevel(5);
  RunLocal("Sam Sysop\r Q");
  EXPECT_FALSE(IsSysop);
}

TEST_F(SysopDecisionTest, ALevelSetInTheSetupDecidesFromTheNextStart) {
  // The sysop at the console sets 100, which is above the console's own level 0: the setup stays
  // open for the rest of this call (a second pass, then Q at both menus).
  RunLocal("Sam Sysop\r ZH100\r?QQ");
  EXPECT_TRUE(IsSysop);
  EXPECT_EQ(100, DecodeColorScheme(
                     RecordBytes<color_layout::kRecordSize>(ReadFileBytes(dir_ / kColorFileName)))
                     .SysopLevel);
  RunRemote(100);
  EXPECT_TRUE(IsSysop);
  RunRemote(99);
  EXPECT_FALSE(IsSysop);
}

}  // namespace
}  // namespace bk
