// Code page 437, the PC's character set, as Unicode: the glyph of every byte the screen shows,
// and the way back for characters a terminal sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bk {

// The Unicode code point of the glyph the PC shows for byte b. Byte 0 shows as a blank.
char32_t Cp437ToUnicode(uint8_t b);
// The byte whose glyph is u, or -1 when code page 437 has no such glyph. A blank gives 32.
int UnicodeToCp437(char32_t u);

// The UTF-8 form of what byte b means on the line: controls (0-31, 127) and ASCII stand as they
// are, bytes 128-255 become the UTF-8 encoding of their glyph (two or three bytes).
std::string_view Cp437ByteAsUtf8(uint8_t b);
// Appends the UTF-8 form of code page 437 text, byte by byte as Cp437ByteAsUtf8 gives it.
void AppendCp437AsUtf8(std::string& out, std::string_view text);
// Appends the UTF-8 encoding of code point u.
void AppendUtf8(std::string& out, char32_t u);

// One step of reading UTF-8: a lead byte and how many continuation bytes it wants.
// Returns 0 for ASCII and for a byte that cannot start a character (a continuation byte, C0, C1,
// F5-FF); those stand alone.
int Utf8ContinuationCount(uint8_t lead);
inline bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }
// The code point of a whole multi-byte sequence, or -1 when it is overlong, a surrogate or past
// U+10FFFF. The sequence must be a lead byte with its continuation bytes.
int32_t DecodeUtf8Sequence(std::string_view bytes);
// The whole text decoded as UTF-8, or false when any part of it is not valid UTF-8.
bool DecodeUtf8(std::string_view text, std::u32string& out);

}  // namespace bk
