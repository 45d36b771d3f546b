// Conversions between numbers and text, case changes and centring. Texts are code page 437
// byte strings of at most 255 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bk {

constexpr size_t kMaxText = 255;

// A whole decimal number: leading blanks skipped, an optional "+" or "-", a leading "$" makes the
// digits hexadecimal. Nothing else may follow. nullopt when the text is not such a number or
// does not fit 32 bits.
std::optional<int32_t> ParseWholeNumber(std::string_view text);
// Whether a number prompt holding `held` takes the key c: a digit, or a minus sign as the first
// character, so that a negative entry reaches the prompt's range rule instead of losing its sign.
bool TakesNumberKey(std::string_view held, uint8_t c);

// The door's lenient conversion: the longest leading part that is a number, truncated to 16 bits;
// 0 when there is none. "12abc" -> 12, "abc" -> 0, "70000" -> 4464.
int16_t TextToInt(std::string_view text);
// n in decimal, "-" when negative.
std::string IntToText(int32_t n);
// Lower-cases A-Z except the first character of each blank-separated word.
std::string ProperCase(std::string_view text);
// a-z to A-Z; every other byte unchanged.
std::string UpperCase(std::string_view text);
// Prefixes (80 - length) / 2 blanks when the text is shorter than 80.
std::string CenterText(std::string_view text);
// Removes leading and trailing blanks (code 32 only).
std::string TrimSpaces(std::string_view text);
// Keeps at most kMaxText bytes.
std::string Clip255(std::string_view text);
// A stored text made safe to show a caller or to write into a file for one: every control byte
// (0-31, 127) becomes '.', so that no stored text can carry a terminal command and the text keeps
// its width. Code page 437 glyphs (128-255) stay as they are.
std::string PrintableText(std::string_view text);

}  // namespace bk
