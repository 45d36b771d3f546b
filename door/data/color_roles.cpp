// The colour roles and the choice of look: the door-only half of the colour scheme, kept apart so
// that the tools, which share the scheme's codec, never pull in the door's output.
#include "door/data/color_scheme.h"
#include "door/runtime/call_state.h"
#include "door/runtime/output.h"

namespace bk {

bool ExtendedAnsiActive = false;

void UpdateDisplayMode() { ExtendedAnsiActive = Colors.ExtendedAnsi != 0 && Call.AnsiEnabled; }

void UseBoxLineColor() { SetColor(Colors.BoxLineColor, 0); }
void UseDescriptionFieldColor() { SetColor(Colors.DescriptionFieldColor, 0); }
void UseDescriptionColor() { SetColor(Colors.DescriptionColor, 0); }
void UseUserInputColor() { SetColor(Colors.UserInputColor, 0); }
void UsePromptLetterColor() { SetColor(Colors.PromptLetterColor, 0); }
void UseAccentColor() { SetColor(Colors.AccentColor, 0); }
void UseMenuDescriptionColor() { SetColor(Colors.MenuDescriptionColor, 0); }

}  // namespace bk
