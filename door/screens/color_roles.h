// The colour roles and the choice of look: what the screens draw with, taken from the run's colour
// scheme and the caller's ANSI setting.
#pragma once

namespace bk {

// The art look is drawn when the sysop's scheme asks for extended ANSI and the caller has ANSI.
// Computed at every use, so a change to either setting takes effect at once.
bool ExtendedAnsiActive();

// The colour roles: SetColor with the role's colour on black.
void UseBoxLineColor();
void UseDescriptionFieldColor();
void UseDescriptionColor();
void UseUserInputColor();
void UsePromptLetterColor();
void UseAccentColor();
void UseMenuDescriptionColor();

}  // namespace bk
