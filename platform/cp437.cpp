// Code page 437 glyphs as Unicode code points, and the UTF-8 forms a caller's terminal uses.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace bk {
namespace {

// Bytes 0-31 are the PC's picture glyphs (0 draws as a blank), 127 the house.
constexpr char32_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
};

// Bytes 128-255: accented letters, box drawing, blocks, Greek and mathematics.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// Characters a keyboard sends for the same glyph under another code point.
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x03B2, 225},  // beta for the sharp s
    {0x2211, 228},  // n-ary sum for sigma
    {0x03BC, 230},  // Greek mu for the micro sign
    {0x2205, 237},  // empty set for phi
    {0x2208, 238},  // element of for epsilon
};

// Sorted once in the constructor and not changed afterwards, so UnicodeToCp437 can search it by
// halves. Each entry pairs a code point with its byte.
struct Reverse {
  // Bytes 1-255 plus the aliases. The two loops below must fill every slot: a spare one would stay
  // {0, 0} and make U+0000 a match.
  std::array<std::pair<char32_t, uint8_t>, 255 + std::size(kAliases)> entries;
  Reverse() {
    size_t n = 0;
    // Starts at 1 because bytes 0 and 32 both draw as U+0020; leaving 0 out makes a blank come
    // back as 32.
    for (int b = 1; b < 256; ++b) entries[n++] = {Cp437ToUnicode(static_cast<uint8_t>(b)), b};
    for (const auto& alias : kAliases) entries[n++] = alias;
    // Stable, so if an alias ever repeated a table glyph, the byte's own entry would stay first
    // and be the one found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
};

// The UTF-8 form of every byte, made at compile time: what goes to a UTF-8 caller is one table
// look-up a byte.
struct Utf8Form {
  // Length of the form, 1 to 3. Every glyph here lies below U+10000, so a fourth byte is never
  // needed.
  uint8_t size;
  char bytes[3];
};

constexpr std::array<Utf8Form, 256> MakeUtf8Forms() {
  std::array<Utf8Form, 256> forms{};
  for (int b = 0; b < 256; ++b) {
    // Bytes below 128 bypass kLow, so controls stay controls: 13 remains a carriage return here,
    // while Cp437ToUnicode(13) gives U+266A.
    const char32_t u = b < 128 ? static_cast<char32_t>(b) : kHigh[b - 128];
    Utf8Form& f = forms[b];
    if (u < 0x80) {
      f = {1, {static_cast<char>(u), 0, 0}};
    } else if (u < 0x800) {
      // Byte 128 is U+00C7: 0xC0 | 3 and 0x80 | 7 give C3 87.
      f = {2, {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F)), 0}};
    } else {
      // Byte 176 is U+2591, which splits into 2, 0x16 and 0x11 and gives E2 96 91.
      f = {3,
           {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
            static_cast<char>(0x80 | (u & 0x3F))}};
    }
  }
  return forms;
}
constexpr std::array<Utf8Form, 256> kUtf8Forms = MakeUtf8Forms();

}  // namespace

char32_t Cp437ToUnicode(uint8_t b) {
  if (b < 32) return kLow[b];
  if (b == 127) return 0x2302;
  if (b < 128) return b;
  return kHigh[b - 128];
}

int UnicodeToCp437(char32_t u) {
  // Built on the first call, then only read.
  static const Reverse reverse;
  const auto* it = std::lower_bound(reverse.entries.begin(), reverse.entries.end(), u,
                                    [](const auto& e, char32_t key) { return e.first < key; });
  // The search stops at the first entry not below u, which may be the end or a different code
  // point. Raw controls such as U+000A give -1, since their bytes are listed under picture glyphs.
  if (it == reverse.entries.end() || it->first != u) return -1;
  return it->second;
}

// The view points into the static table, so it stays valid, but it has no terminating NUL: use its
// size.
std::string_view Cp437ByteAsUtf8(uint8_t b) {
  return std::string_view(kUtf8Forms[b].bytes, kUtf8Forms[b].size);
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
  const size_t start = out.size();
  // Room for the worst case, three bytes for each input byte. The resize may move the buffer, so
  // text must not be a view into out.
  out.resize(start + 3 * text.size());
  char* at = out.data() + start;
  for (char c : text) {
    const Utf8Form& f = kUtf8Forms[static_cast<uint8_t>(c)];
    // All three bytes are copied whatever the size; the next character overwrites the surplus, or
    // the last resize cuts it off. "A" followed by byte 128 reserves six bytes and keeps three: 41
    // C3 87.
    at[0] = f.bytes[0];
    at[1] = f.bytes[1];
    at[2] = f.bytes[2];
    at += f.size;
  }
  out.resize(static_cast<size_t>(at - out.data()));
}

// u must be a valid code point, as neither surrogates nor the upper limit are checked here.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

int Utf8ContinuationCount(uint8_t lead) {
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

int32_t DecodeUtf8Sequence(std::string_view bytes) {
  if (bytes.empty()) return -1;
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  const int more = Utf8ContinuationCount(lead);
  // A lone ASCII byte is refused too; DecodeUtf8 handles those before it calls here.
  if (more == 0 || static_cast<int>(bytes.size()) != more + 1) return -1;
  constexpr uint8_t kLeadBits[4] = {0, 0x1F, 0x0F, 0x07};
  // Keeps the payload bits of the lead, then each continuation adds six: E2 96 91 goes 0x2, 0x96,
  // 0x2591.
  int32_t u = lead & kLeadBits[more];
  for (int i = 1; i <= more; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (!IsUtf8Continuation(b)) return -1;
    u = (u << 6) | (b & 0x3F);
  }
  // Smallest code point that needs each length, by continuation count. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong.
  constexpr int32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  if (u < kSmallest[more] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return -1;
  return u;
}

// On false, out keeps the characters decoded before the bad one. Empty text gives true and an
// empty out.
bool DecodeUtf8(std::string_view text, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out += static_cast<char32_t>(b);
      ++i;
      continue;
    }
    const size_t n = static_cast<size_t>(Utf8ContinuationCount(b)) + 1;
    // ASCII was taken above, so n == 1 means a byte that cannot start a character; the other test
    // catches a sequence cut short by the end of the text.
    if (n == 1 || i + n > text.size()) return false;
    const int32_t u = DecodeUtf8Sequence(text.substr(i, n));
    if (u < 0) return false;
    out += static_cast<char32_t>(u);
    i += n;
  }
  return true;
}

}  // namespace bk
