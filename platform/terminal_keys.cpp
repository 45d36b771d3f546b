// Key decoding for the terminal console: escape sequences to scan codes, UTF-8 to code page 437.
#include "platform/terminal_keys.h"

#include <curses.h>

#include <utility>

#include "platform/cp437.h"

namespace bk {
namespace {

constexpr uint8_t kEsc = 0x1B;
// An unfinished escape sequence longer than this is not a key; it is dropped.
constexpr size_t kMaxSequence = 32;

struct CapabilityKey {
  const char* name;
  uint8_t scan;
};
constexpr CapabilityKey kCapabilityKeys[] = {
    {"kf1", 59},        {"kf2", 60},        {"kf3", 61},   {"kf4", 62},        {"kf5", 63},
    {"kf6", 64},        {"kf7", 65},        {"kf8", 66},   {"kf9", 67},        {"kf10", 68},
    {"kf11", kScanF11}, {"kf12", kScanF12}, {"khome", 71}, {"kend", 79},       {"kpp", 73},
    {"knp", 81},        {"kich1", 82},      {"kdch1", 83}, {"kcuu1", kScanUp}, {"kcud1", kScanDown},
    {"kcub1", 75},      {"kcuf1", 77},
};

// ESC [ n ~ (and the rxvt variants ending in $, ^ or @): the key numbered n.
constexpr std::pair<int, uint8_t> kNumberedKeys[] = {
    {1, kScanHome},     {2, kScanInsert}, {3, kScanDelete}, {4, kScanEnd},  {5, kScanPageUp},
    {6, kScanPageDown}, {7, kScanHome},   {8, kScanEnd},    {11, 59},       {12, 60},
    {13, 61},           {14, 62},         {15, 63},         {17, kScanF6},  {18, kScanF7},
    {19, 66},           {20, kScanF9},    {21, kScanF10},   {23, kScanF11}, {24, kScanF12},
};

// ESC [ x and ESC O x, with or without modifier parameters.
constexpr std::pair<char, uint8_t> kLetterKeys[] = {
    {'A', kScanUp},   {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft},
    {'H', kScanHome}, {'F', kScanEnd},  {'P', 59},         {'Q', 60},
    {'R', 61},        {'S', 62},        {'Z', 15},  // Shift+Tab
};

// ESC O x from a numeric keypad in application mode: the character the key is labelled with.
constexpr std::pair<char, char> kKeypadKeys[] = {
    {'M', '\r'}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'},  {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'},  {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='},
};

using Result = KeyDecoder::Result;
using Status = KeyDecoder::Status;

Result Char(uint8_t ch, size_t used) { return {Status::kKey, {ch, 0}, used}; }
Result Extended(uint8_t scan, size_t used) { return {Status::kKey, {0, scan}, used}; }
Result Dropped(size_t used) { return {Status::kDropped, {}, used}; }
Result Incomplete() { return {Status::kIncomplete, {}, 0}; }

template <typename Table, typename Key>
const auto* Find(const Table& table, Key key) {
  for (const auto& entry : table) {
    if (entry.first == key) return &entry;
  }
  return static_cast<decltype(&table[0])>(nullptr);
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// ESC [ params intermediates final.
Result DecodeCsi(std::string_view bytes, bool final) {
  if (bytes.size() > 2 && bytes[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A-E
    if (bytes.size() < 4) return final ? Dropped(3) : Incomplete();
    char c = bytes[3];
    if (c >= 'A' && c <= 'E') return Extended(static_cast<uint8_t>(kScanF1 + (c - 'A')), 4);
    return Dropped(4);
  }
  size_t i = 2;
  int number = 0;
  bool first_param = true;
  while (i < bytes.size() && bytes[i] >= 0x30 && bytes[i] <= 0x3F) {
    char c = bytes[i];
    if (c >= '0' && c <= '9' && first_param && number < 1000) number = number * 10 + (c - '0');
    if (c == ';') first_param = false;
    ++i;
  }
  while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x2F) ++i;
  if (i >= bytes.size()) return final || i > kMaxSequence ? Dropped(i) : Incomplete();
  uint8_t f = static_cast<uint8_t>(bytes[i]);
  if (f < 0x40 || f > 0x7E) return Dropped(i);  // broken off: the odd byte starts anew
  size_t used = i + 1;
  if (f == '~' || f == '$' || f == '^' || f == '@') {
    if (const auto* key = Find(kNumberedKeys, number)) return Extended(key->second, used);
    return Dropped(used);
  }
  if (const auto* key = Find(kLetterKeys, static_cast<char>(f))) {
    return Extended(key->second, used);
  }
  return Dropped(used);
}

// ESC O (modifier digits) x.
Result DecodeSs3(std::string_view bytes, bool final) {
  size_t i = 2;
  while (i < bytes.size() && i < 4 && bytes[i] >= '0' && bytes[i] <= '9') ++i;
  if (i >= bytes.size()) return final ? Dropped(i) : Incomplete();
  char c = bytes[i];
  if (const auto* key = Find(kLetterKeys, c)) return Extended(key->second, i + 1);
  if (const auto* key = Find(kKeypadKeys, c)) return Char(static_cast<uint8_t>(key->second), i + 1);
  return Dropped(i + 1);
}

}  // namespace

std::vector<KeySequence> TerminfoKeySequences() {
  std::vector<KeySequence> sequences;
  for (const CapabilityKey& cap : kCapabilityKeys) {
    const char* value = tigetstr(cap.name);
    // tigetstr answers (char*)-1 for a name that is not a string capability.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
    // Only escape sequences: a single control byte (DEL for Delete) stays a character.
    if (value[0] != kEsc || value[1] == '\0') continue;
    sequences.push_back({value, cap.scan});
  }
  return sequences;
}

Result KeyDecoder::Decode(std::string_view bytes, bool final) const {
  uint8_t b = static_cast<uint8_t>(bytes[0]);
  if (b == kEsc) return DecodeEscape(bytes, final);
  if (b == 0x7F) return Char(8, 1);  // the terminal's Backspace
  if (b == 0) return Dropped(1);     // a local key is never 0
  if (b < 0x80) return Char(b, 1);
  if (options_.utf8) return DecodeUtf8(bytes, final);
  if (options_.meta_sets_high_bit && (b == ('d' | 0x80) || b == ('D' | 0x80))) {
    return Extended(kScanAltD, 1);
  }
  return Char(b, 1);
}

Result KeyDecoder::DecodeEscape(std::string_view bytes, bool final) const {
  size_t best = 0;
  uint8_t best_scan = 0;
  bool longer = false;
  for (const KeySequence& seq : options_.sequences) {
    if (bytes.starts_with(seq.bytes)) {
      if (seq.bytes.size() > best) {
        best = seq.bytes.size();
        best_scan = seq.scan;
      }
    } else if (std::string_view(seq.bytes).starts_with(bytes)) {
      longer = true;
    }
  }
  if (best > 0) return Extended(best_scan, best);
  if (longer && !final) return Incomplete();
  if (bytes.size() == 1) return final ? Char(kEsc, 1) : Incomplete();
  switch (bytes[1]) {
    case 'd':
    case 'D':
      return Extended(kScanAltD, 2);
    case '[':
      return DecodeCsi(bytes, final);
    case 'O':
      return DecodeSs3(bytes, final);
    default:
      return Char(kEsc, 1);
  }
}

Result KeyDecoder::DecodeUtf8(std::string_view bytes, bool final) const {
  uint8_t b = static_cast<uint8_t>(bytes[0]);
  size_t len = b >= 0xC2 && b <= 0xDF   ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
  if (len == 0) return Char(b, 1);  // not UTF-8: taken as the code page 437 byte it is
  if (bytes.size() < len) {
    for (size_t i = 1; i < bytes.size(); ++i) {
      if (!IsContinuation(static_cast<uint8_t>(bytes[i]))) return Char(b, 1);
    }
    return final ? Char(b, 1) : Incomplete();
  }
  char32_t u = b & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    uint8_t c = static_cast<uint8_t>(bytes[i]);
    if (!IsContinuation(c)) return Char(b, 1);
    u = (u << 6) | (c & 0x3F);
  }
  constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (u < kMinimum[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return Char(b, 1);
  int cp = UnicodeToCp437(u);
  // Characters outside the code page, and glyphs that stand for control bytes, are not typed.
  if (cp < 128) return Dropped(len);
  return Char(static_cast<uint8_t>(cp), len);
}

}  // namespace bk
