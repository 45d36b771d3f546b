/*
 * Turns the shared Colors and Call settings into the choice of look and the current text colour,
 * keeping no copy of either.
 */
#include "door/screens/color_roles.h"

#include "door/data/color_scheme.h"
#include "door/runtime/call_state.h"
#include "door/runtime/output.h"

namespace bk {

// Any nonzero ExtendedAnsi counts as on, but a caller without ANSI still gets false.
bool ExtendedAnsiActive() { return Colors.ExtendedAnsi != 0 && Call.AnsiEnabled; }

// The 0 is the background: each role stores a foreground only.
void UseBoxLineColor() { SetColor(Colors.BoxLineColor, 0); }
void UseDescriptionFieldColor() { SetColor(Colors.DescriptionFieldColor, 0); }
void UseDescriptionColor() { SetColor(Colors.DescriptionColor, 0); }
void UseUserInputColor() { SetColor(Colors.UserInputColor, 0); }
void UsePromptLetterColor() { SetColor(Colors.PromptLetterColor, 0); }
void UseAccentColor() { SetColor(Colors.AccentColor, 0); }
void UseMenuDescriptionColor() { SetColor(Colors.MenuDescriptionColor, 0); }

}  // namespace bk
