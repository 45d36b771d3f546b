// The sysop's setup menu: colours, the extended-ANSI switch, the sysop level, the protocols
// and the settings of BoardKeep.ini.
#pragma once

#include <cstdint>

namespace bk {

// The colour roles the sysop can choose; the accent colour follows the prompt letters.
enum class ColorRole {
  BoxLine,
  Description,
  MenuDescription,
  PromptLetter,
  DescriptionField,
  UserInput
};

// The accent colour that goes with each prompt-letter colour, indexed by that colour (1 to 15;
// index 0 is unused).
extern const int16_t AccentTable[16];

// Set by Q in a pass; SetupMenu runs passes until it is set.
extern bool& SetupQuit;  // a member of the run's SetupState

void SetupMenu();
// One pass: the menu in the current look, one key, its action, then Color.Dat is written.
void SetupPass();
void ColorChart();
void ChooseColor(ColorRole role);
void ToggleExtendedAnsi();

}  // namespace bk
