// The setup's settings item in both looks: where it stands under the menu, and the settings menu
// changing a switch and a number, with BoardKeep.ini holding them and out-of-range entries asked
// again.
#include "door/setup/settings_setup.h"

#include <string>

#include "door/data/settings.h"
#include "door/runtime/environment.h"
#include "door/setup/setup_menu.h"
#include "tests/unit/setup/setup_menu_fixture.h"

namespace bk {
namespace {

class SettingsSetupTest : public SetupTest {
 protected:
  DoorSettings FileSettings() const {
    std::vector<std::string> problems;
    DoorSettings read = ParseSettings(ReadFileBytes(dir_ / kSettingsFileName), &problems);
    EXPECT_TRUE(problems.empty());
    return read;
  }
};

TEST_F(SettingsSetupTest, PlainItemHangsUnderTheFrameAboveThePrompt) {
  Run(SetupPass, "?");
  EXPECT_EQ(std::string(21, ' ') + "\xC8" + std::string(35, '\xCD') + "\xBC", Row(16));
  EXPECT_EQ(std::string(28, ' ') + "<J> -  Internet Settings", Row(17));
  EXPECT_EQ(std::string(30, ' ') + "Which : Show Menu", Row(18));
}

TEST_F(SettingsSetupTest, ArtItemStandsOnThePanelUnderThePlate) {
  UseArtLook(true);
  Run(SetupPass, "?");
  EXPECT_EQ(" J - Internet Settings ", RowPart(21, 29, 23));
  EXPECT_EQ(0x70, LocalScreen.At(30, 21).attr);  // the key as the menu's keys
  EXPECT_EQ("Show Menu", RowPart(18, 36, 9));
}

TEST_F(SettingsSetupTest, KeysChangeTheSettingsInBothLooks) {
  for (bool art : {false, true}) {
    SCOPED_TRACE(art ? "art" : "plain");
    ASSERT_TRUE(SaveDoorSettings(Env.working_folder,
                                 DoorSettings{}));  // each look starts from the defaults
    UseArtLook(art);
    // A switch, a number out of range and then in range, Enter alone keeping one, quit.
    std::string sent = Run(SetupPass,
                           "JA"
                           "C0\r301\r45\r"
                           "H\r"
                           "Q");
    EXPECT_FALSE(Settings().internet_rows);
    EXPECT_EQ(45, Settings().check_timeout);
    EXPECT_EQ(0, Settings().visit_min_level);
    EXPECT_EQ(Settings(), FileSettings());
    EXPECT_EQ(3u, Count(sent, art ? "Check Timeout is 10 (1-300)" : "Check Timeout (1-300) "));
    EXPECT_NE(std::string::npos, sent.find(art ? "\x1b[6;50H  OFF" : "Internet Rows     OFF"));
  }
}

}  // namespace
}  // namespace bk
