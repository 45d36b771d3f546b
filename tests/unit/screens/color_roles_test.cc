// The choice of look and the colour roles on the caller's line.
#include "door/screens/color_roles.h"

#include "door/data/color_scheme.h"
#include "door/runtime/call_state.h"
#include "door/runtime/output.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

using ColorRolesTest = DoorTest;

TEST_F(ColorRolesTest, ArtLookNeedsTheSwitchAndAnsi) {
  struct Case {
    uint8_t extended;
    bool ansi;
    bool active;
  };
  // The switch counts as on at 7 as well as at 1, and neither the switch nor ANSI is enough alone.
  for (Case c :
       {Case{1, true, true}, Case{1, false, false}, Case{0, true, false}, Case{7, true, true}}) {
    Colors.ExtendedAnsi = c.extended;
    Call.AnsiEnabled = c.ansi;
    EXPECT_EQ(c.active, ExtendedAnsiActive()) << int(c.extended) << " " << c.ansi;
  }
}

TEST_F(ColorRolesTest, RolesSetTheirColourOnBlack) {
  GoRemote();
  // The seven roles' colours all differ, so a role that read another's field would send the wrong
  // number.
  Colors = ColorScheme{1, 2, 3, 4, 5, 6, 7, 0, 1};
  struct Role {
    void (*use)();
    int color;
  };
  const Role roles[] = {{UseBoxLineColor, 1},        {UseDescriptionFieldColor, 2},
                        {UseDescriptionColor, 3},    {UseUserInputColor, 4},
                        {UsePromptLetterColor, 5},   {UseAccentColor, 6},
                        {UseMenuDescriptionColor, 7}};
  for (const Role &role : roles) {
    role.use();
    // TakeSent() empties what it returns, so each role must send its own colour and nothing else.
    EXPECT_EQ(AnsiColorText(static_cast<uint8_t>(role.color)), TakeSent()) << role.color;
    EXPECT_EQ(role.color, CurrentForeground());
    EXPECT_EQ(0, CurrentBackground());
  }
}

TEST_F(ColorRolesTest, RolesColourNothingWithoutAnsi) {
  GoRemote();
  // A known colour to start from; taking what it sent leaves only the role's output to check. The
  // foreground must still be 12 at the end, so the role leaves the local state alone too.
  SetColor(12, 0);
  TakeSent();
  Call.AnsiEnabled = false;
  UseAccentColor();
  EXPECT_EQ("", TakeSent());
  EXPECT_EQ(12, CurrentForeground());
}

}  // namespace
}  // namespace bk
