// Code page 437, the PC's character set, as Unicode: the glyph of every byte the screen shows,
// and the way back for characters a terminal sends.
#pragma once

#include <cstdint>

namespace bk {

// The Unicode code point of the glyph the PC shows for byte b. Byte 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t b);
// The byte whose glyph is u, or -1 when code page 437 has no such glyph. A blank gives 32.
int UnicodeToCp437(char32_t u);

}  // namespace bk
