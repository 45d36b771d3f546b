// The colour step of convold: Color.Dat from the 14-byte scheme of version 1.0 to the current
// 17-byte scheme, through Color2.Dat.
#pragma once

#include "door/data/color_scheme.h"
#include "tools/common/old_records.h"

namespace bk {

constexpr const char* kNewColorFileName = "Color2.Dat";

// What a missing version 1.0 Color.Dat is created with: the current default colours.
OldColorScheme Version10ColorDefaults();

// Converts Color.Dat; SysopLevel and ExtendedAnsi come from Color2.Dat (or its defaults).
// Prints "Writing Color.Dat".
void ConvertColorScheme();

}  // namespace bk
