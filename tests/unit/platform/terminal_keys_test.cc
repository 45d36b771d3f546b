// The console's character table and key decoding, without a terminal.
#include "platform/terminal_keys.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace bk {
namespace {

TEST(Cp437Test, GlyphsOfTheScreenBytes) {
  struct Case {
    uint8_t b;
    char32_t u;
  };
  const Case cases[] = {{201, 0x2554}, {254, 0x25A0}, {176, 0x2591}, {0, 0x20},
                        {1, 0x263A},   {31, 0x25BC},  {127, 0x2302}, {65, 'A'},
                        {196, 0x2500}, {219, 0x2588}, {130, 0x00E9}, {255, 0x00A0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b);
    EXPECT_EQ(c.u, Cp437ToUnicode(c.b));
  }
}

TEST(Cp437Test, EveryGlyphMapsBackToItsByte) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(b, UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))));
  }
  EXPECT_EQ(32, UnicodeToCp437(U' '));
  EXPECT_EQ(225, UnicodeToCp437(0x03B2));  // beta typed for the sharp s
  EXPECT_EQ(-1, UnicodeToCp437(0x20AC));   // no euro sign on the PC
}

// Decodes a whole burst of bytes as the console does once no more are coming.
std::vector<LocalKey> DecodeAll(const KeyDecoder& decoder, std::string bytes) {
  std::vector<LocalKey> keys;
  while (!bytes.empty()) {
    KeyDecoder::Result r = decoder.Decode(bytes, true);
    EXPECT_NE(KeyDecoder::Status::kIncomplete, r.status);
    EXPECT_GT(r.used, 0u);
    if (r.used == 0) break;
    if (r.status == KeyDecoder::Status::kKey) keys.push_back(r.key);
    bytes.erase(0, r.used);
  }
  return keys;
}

std::string Keys(const std::vector<LocalKey>& keys) {
  std::string text;
  for (LocalKey k : keys) {
    text += k.ch ? "c" + std::to_string(k.ch) : "s" + std::to_string(k.scan);
    text += " ";
  }
  return text;
}

struct CapScan {
  const char* cap;
  uint8_t scan;
};
constexpr CapScan kCapScans[] = {
    {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},
    {"kf6", 64},   {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68},
    {"khome", 71}, {"kend", 79},  {"kpp", 73},   {"knp", 81},   {"kich1", 82},
    {"kdch1", 83}, {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77},
};

TEST(KeyDecoderTest, TerminfoFunctionKeysGiveTheirScanCodes) {
  int null_fd = open("/dev/null", O_WRONLY);
  for (const char* term : {"xterm", "xterm-256color", "linux", "vt220", "vt100", "rxvt",
                           "rxvt-unicode", "screen", "tmux", "ansi"}) {
    SCOPED_TRACE(term);
    int err = 0;
    ASSERT_EQ(OK, setupterm(const_cast<char*>(term), null_fd, &err));
    KeyDecoder with_table({TerminfoKeySequences(), true, false});
    for (const CapScan& c : kCapScans) {
      const char* seq = tigetstr(c.cap);
      // NOLINTNEXTLINE(performance-no-int-to-ptr): tigetstr's answer for "not a string"
      if (seq == nullptr || seq == reinterpret_cast<char*>(-1) || seq[0] != '\x1b') continue;
      SCOPED_TRACE(c.cap);
      std::vector<LocalKey> keys = DecodeAll(with_table, seq);
      ASSERT_EQ(1u, keys.size()) << Keys(keys);
      EXPECT_EQ(0, keys[0].ch);
      EXPECT_EQ(c.scan, keys[0].scan);
    }
    del_curterm(cur_term);
  }
  close(null_fd);
}

TEST(KeyDecoderTest, CommonSequencesWithoutTerminfo) {
  KeyDecoder decoder({{}, true, false});
  struct Case {
    std::string_view bytes;
    const char* keys;
  };
  const Case cases[] = {
      {"\x1b[17~\x1b[18~\x1b[20~\x1b[21~", "s64 s65 s67 s68 "},
      {"\x1bOP\x1b[11~\x1b[[A\x1b[[E\x1b[15~", "s59 s59 s59 s63 s63 "},
      {"\x1b[H\x1bOH\x1b[1~\x1b[7~", "s71 s71 s71 s71 "},
      {"\x1b[A\x1b[B\x1bOD\x1b[1;5C", "s72 s80 s75 s77 "},
      {"\x1b"
       "d\x1b"
       "D",
       "s32 s32 "},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[4~\x1b[F", "s82 s83 s73 s81 s79 s79 "},
      {"\x1b[17;2~\x1b[1;2P", "s64 s59 "},     // with Shift held
      {"\x1b[200~x\x1b[?1;2c", "c120 "},       // unknown sequences vanish
      {"\x1bOM\x1bOq\x1bOk", "c13 c49 c43 "},  // keypad in application mode
      {"\x1b", "c27 "},                        // a lone ESC
      {"\x1bx", "c27 c120 "},
      {"\x1b\x1b[17~", "c27 s64 "},
      {"a\r\x7f\x08\x03\x13", "c97 c13 c8 c8 c3 c19 "},         // Backspace either way, Ctrl keys
      {std::string_view("\0z", 2), "c122 "},                    // a local key is never 0
      {"\xe2\x95\x94\xc3\xa9\xe2\x96\x91", "c201 c130 c176 "},  // UTF-8 into code page 437
      {"\xe2\x82\xac", ""},                                     // no such glyph
      {"\xe2\x98\xba", ""},                                     // a glyph of a control byte
      {"\xc9"
       "A",
       "c201 c65 "},                                      // not UTF-8: taken as the byte it is
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15x", ""},  // too long for a key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.keys, Keys(DecodeAll(decoder, std::string(c.bytes))));
  }
}

TEST(KeyDecoderTest, WaitsForTheRestOfASequence) {
  KeyDecoder decoder({{{"\x1b[Z9", 99}}, true, false});
  for (const char* prefix :
       {"\x1b", "\x1b[", "\x1b[1", "\x1b[17", "\x1bO", "\x1b[[", "\xe2\x95", "\x1b[Z"}) {
    SCOPED_TRACE(prefix);
    EXPECT_EQ(KeyDecoder::Status::kIncomplete, decoder.Decode(prefix, false).status);
    EXPECT_NE(KeyDecoder::Status::kIncomplete, decoder.Decode(prefix, true).status);
  }
  // The terminal's own sequence wins over the common forms.
  KeyDecoder::Result r = decoder.Decode("\x1b[Z9", false);
  EXPECT_EQ(KeyDecoder::Status::kKey, r.status);
  EXPECT_EQ(99, r.key.scan);
  EXPECT_EQ(4u, r.used);
}

TEST(KeyDecoderTest, EightBitTerminalKeepsBytesAndMeta) {
  KeyDecoder meta({{}, false, true});
  EXPECT_EQ("s32 s32 c201 c130 ", Keys(DecodeAll(meta, "\xe4\xc4\xc9\x82")));
  KeyDecoder plain({{}, false, false});
  EXPECT_EQ("c228 c201 ", Keys(DecodeAll(plain, "\xe4\xc9")));
}

}  // namespace
}  // namespace bk
