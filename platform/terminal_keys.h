// Turns the bytes a terminal sends for the sysop's keys into keys as the PC BIOS gives them:
// characters in code page 437, and the scan codes of the extended keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace bk {

// Scan codes of the other extended keys a terminal can send.
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF11 = 133;
constexpr uint8_t kScanF12 = 134;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanPageUp = 73;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanPageDown = 81;
constexpr uint8_t kScanInsert = 82;
constexpr uint8_t kScanDelete = 83;

// An escape sequence a particular terminal sends for an extended key.
struct KeySequence {
  std::string bytes;
  uint8_t scan;
};

// The extended-key sequences terminfo lists for the terminal set up last (setupterm or newterm).
std::vector<KeySequence> TerminfoKeySequences();

class KeyDecoder {
 public:
  struct Options {
    // The terminal's own sequences, tried before the common xterm, VT and console forms.
    std::vector<KeySequence> sequences;
    // The terminal sends UTF-8: characters come back as their code page 437 bytes.
    bool utf8 = true;
    // The terminal sets the high bit for Alt (only where it does not send UTF-8).
    bool meta_sets_high_bit = false;
  };
  enum class Status { kKey, kDropped, kIncomplete };
  struct Result {
    Status status;
    LocalKey key;
    size_t used;  // bytes taken from the front of the input
  };

  explicit KeyDecoder(Options options) : options_(std::move(options)) {}

  // Decodes the key at the front of `bytes` (not empty). A prefix of a longer sequence is
  // kIncomplete until `final` says that no more bytes are coming (a lone ESC is then ESC).
  Result Decode(std::string_view bytes, bool final) const;

 private:
  Result DecodeEscape(std::string_view bytes, bool final) const;
  Result DecodeUtf8(std::string_view bytes, bool final) const;

  Options options_;
};

}  // namespace bk
