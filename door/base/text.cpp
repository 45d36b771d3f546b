// Conversions between numbers and text, case changes and centring. Shared by the door and the
// maintenance tools.
#include "door/base/text.h"

#include <algorithm>

namespace bk {
namespace {

// The outcome of reading a whole number: its value, or the 0-based index of the first byte that
// stopped the reading (the text's length when it ended too early).
struct NumberScan {
  bool ok = false;
  int32_t value = 0;
  size_t fail_at = 0;
};

int DigitValue(uint8_t c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads blanks, an optional sign, an optional "$", then at least one digit up to the end. The
// magnitude is kept in 64 bits and checked at every digit, so no digit string can overflow: the
// digit that would leave the 32-bit range is where the reading fails. Hexadecimal takes the full
// 32-bit pattern ($FFFFFFFF is -1), decimal the signed range.
NumberScan ScanNumber(std::string_view text) {
  NumberScan scan;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  const uint64_t base = hex ? 16 : 10;
  const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    int d = DigitValue(static_cast<uint8_t>(text[i]), hex);
    if (d < 0 || magnitude * base + d > limit) {
      scan.fail_at = i;
      return scan;
    }
    magnitude = magnitude * base + d;
  }
  if (digits == 0) {
    scan.fail_at = text.size();
    return scan;
  }
  uint32_t bits = static_cast<uint32_t>(magnitude);
  if (negative) bits = 0u - bits;
  scan.ok = true;
  scan.value = static_cast<int32_t>(bits);
  return scan;
}

int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace

std::optional<int32_t> ParseWholeNumber(std::string_view text) {
  NumberScan scan = ScanNumber(text);
  if (!scan.ok) return std::nullopt;
  return scan.value;
}

bool TakesNumberKey(std::string_view held, uint8_t c) {
  return (c >= '0' && c <= '9') || (c == '-' && held.empty());
}

int16_t TextToInt(std::string_view text) {
  NumberScan scan = ScanNumber(text);
  if (scan.ok) return Wrap16(scan.value);
  // Retry on the part before the byte that stopped the first reading.
  std::string_view leading = text.substr(0, scan.fail_at);
  if (leading.empty()) return 0;
  NumberScan retry = ScanNumber(leading);
  return retry.ok ? Wrap16(retry.value) : 0;
}

std::string IntToText(int32_t n) { return std::to_string(n); }

std::string ProperCase(std::string_view text) {
  std::string out(text);
  bool word_start = true;
  for (char& c : out) {
    if (c == ' ') {
      word_start = true;
    } else if (word_start) {
      word_start = false;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string CenterText(std::string_view text) {
  if (text.size() >= 80) return std::string(text);
  return std::string((80 - text.size()) / 2, ' ') + std::string(text);
}

std::string TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string Clip255(std::string_view text) {
  return std::string(text.substr(0, std::min(text.size(), kMaxText)));
}

std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) c = '.';
  }
  return out;
}

}  // namespace bk
