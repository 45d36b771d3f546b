// Color.Dat on real files, the choice of look, and the colour roles on the caller's line.
#include "door/data/color_scheme.h"

#include <filesystem>

#include "door/runtime/call_state.h"
#include "door/runtime/output.h"
#include "door/screens/color_roles.h"
#include "tests/unit/data/data_test_support.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

using ColorSchemeTest = DoorTest;

TEST_F(ColorSchemeTest, FreshStartWritesTheDefaults) {
  Colors.BoxLineColor = 15;
  LoadColorScheme();
  EXPECT_EQ(std::string("\x05\x00\x03\x00\x0B\x00\x09\x00\x0D\x00\x04\x00\x01\x00\x00\x00\x01", 17),
            ReadFileBytes("Color.Dat"));
  EXPECT_EQ(ColorScheme{}, Colors);
}

TEST_F(ColorSchemeTest, LoadsRecordOneAndIgnoresWhatFollows) {
  WriteFileBytes(
      "Color.Dat",
      std::string("\x01\x00\x02\x00\x03\x00\x04\x00\x05\x00\x06\x00\x07\x00\x64\x00\x00", 17) +
          "trailing");
  LoadColorScheme();
  EXPECT_EQ((ColorScheme{1, 2, 3, 4, 5, 6, 7, 100, 0}), Colors);
  Colors.UserInputColor = 14;
  SaveColorScheme();
  EXPECT_EQ(25u, std::filesystem::file_size("Color.Dat"));
  EXPECT_EQ('\x0E', ReadFileBytes("Color.Dat")[6]);
}

TEST_F(ColorSchemeTest, AShortFileStopsWithReadErrorAndStaysAsItWas) {
  const std::string short_scheme(10, '\x02');
  WriteFileBytes("Color.Dat", short_scheme);
  EXPECT_EQ(100, EndingOf([] { LoadColorScheme(); }).code);
  EXPECT_EQ(short_scheme, ReadFileBytes("Color.Dat"));
}

TEST_F(ColorSchemeTest, ArtLookNeedsTheSwitchAndAnsi) {
  struct Case {
    uint8_t extended;
    bool ansi;
    bool active;
  };
  for (Case c :
       {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}, Case{7, true, true}}) {
    Colors.ExtendedAnsi = c.extended;
    Call.AnsiEnabled = c.ansi;
    EXPECT_EQ(c.active, ExtendedAnsiActive()) << int(c.extended) << " " << c.ansi;
  }
}

TEST_F(ColorSchemeTest, RolesSetTheirColourOnBlack) {
  GoRemote();
  Colors = ColorScheme{1, 2, 3, 4, 5, 6, 7, 0, 1};
  struct Role {
    void (*use)();
    int color;
  };
  const Role roles[] = {{UseBoxLineColor, 1},        {UseDescriptionFieldColor, 2},
                        {UseDescriptionColor, 3},    {UseUserInputColor, 4},
                        {UsePromptLetterColor, 5},   {UseAccentColor, 6},
                        {UseMenuDescriptionColor, 7}};
  for (const Role& role : roles) {
    role.use();
    EXPECT_EQ(AnsiColorText(static_cast<uint8_t>(role.color)), TakeSent()) << role.color;
    EXPECT_EQ(role.color, CurrentForeground());
    EXPECT_EQ(0, CurrentBackground());
  }
}

TEST_F(ColorSchemeTest, RolesColourNothingWithoutAnsi) {
  GoRemote();
  SetColor(12, 0);
  TakeSent();
  Call.AnsiEnabled = false;
  UseAccentColor();
  EXPECT_EQ("", TakeSent());
  EXPECT_EQ(12, CurrentForeground());
}

}  // namespace
}  // namespace bk
