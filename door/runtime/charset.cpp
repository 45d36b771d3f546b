// The caller's character set: the translation of output to UTF-8, the start-up probe of the
// caller's terminal, and the cleaning of caller names read from drop files.
#include "door/runtime/charset.h"

#include <algorithm>
#include <cstdlib>

#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/input.h"
#include "door/runtime/serial_port.h"
#include "platform/cp437.h"

namespace bk {

namespace {

// "é" in UTF-8: one column on a UTF-8 terminal, two glyphs on a code page 437 one.
constexpr char kProbeCharacter[] = "\xC3\xA9";
constexpr int16_t kFirstAnswerSeconds = 2;
constexpr int16_t kRestOfAnswerSeconds = 1;
// An answer is ESC [ row ; column R: a few bytes. Anything longer is not the answer.
constexpr int kMostAnswerBytes = 32;

bool IsControlByte(uint8_t b) { return b < 32 || b == 127; }

// The column of a cursor-position report read from the caller, or -1 when none comes.
int ReadCursorColumn() {
  int b = WaitRemoteByte(kFirstAnswerSeconds);
  int seen = 0;
  while (b != 27) {
    if (b < 0 || ++seen > kMostAnswerBytes) return -1;
    b = WaitRemoteByte(kRestOfAnswerSeconds);
  }
  if (WaitRemoteByte(kRestOfAnswerSeconds) != '[') return -1;
  int numbers[2] = {0, 0};
  int index = 0;
  for (int n = 0; n < kMostAnswerBytes; ++n) {
    b = WaitRemoteByte(kRestOfAnswerSeconds);
    if (b >= '0' && b <= '9') {
      numbers[index] = std::min(numbers[index] * 10 + (b - '0'), 9999);
    } else if (b == ';' && index == 0) {
      index = 1;
    } else if (b == 'R' && index == 1) {
      return numbers[1];
    } else {
      return -1;
    }
  }
  return -1;
}

}  // namespace

CharsetSetting ParseCharsetSetting(std::string_view text) {
  const std::string name = UpperCase(text);
  if (name == "UTF8" || name == "UTF-8") return CharsetSetting::kUtf8;
  if (name == "CP437") return CharsetSetting::kCp437;
  return CharsetSetting::kAuto;
}

void ChooseCallerCharset() {
  const char* value = std::getenv("BOARDKEEP_CHARSET");
  CallerCharset = Charset::kCp437;
  switch (ParseCharsetSetting(value == nullptr ? "" : value)) {
    case CharsetSetting::kCp437:
      break;
    case CharsetSetting::kUtf8:
      CallerCharset = Charset::kUtf8;
      break;
    case CharsetSetting::kAuto:
      if (RemoteMode() && Call.AnsiEnabled && ProbeUtf8Terminal()) CallerCharset = Charset::kUtf8;
      break;
  }
}

bool ProbeUtf8Terminal() {
  while (CarrierPresent() && ReceiveReady()) ReceiveByte();
  // The probe goes to the caller alone, untranslated: the sysop's screen never shows it.
  RemoteWrite(std::string("\r") + kProbeCharacter + "\x1b[6n");
  const int column = ReadCursorColumn();
  RemoteWrite("\r\x1b[K");
  return column == 2;
}

std::string Cp437TextAsUtf8(std::string_view text) {
  std::string out;
  AppendCp437AsUtf8(out, text);
  return out;
}

std::string_view CallerBytes(std::string_view text) {
  if (CallerCharset == Charset::kCp437) return text;
  static std::string translated;
  translated.clear();
  AppendCp437AsUtf8(translated, text);
  return translated;
}

std::string CleanCallerName(std::string_view raw) {
  std::string name;
  std::u32string wide;
  if (DecodeUtf8(raw, wide)) {
    for (char32_t u : wide) {
      if (u < 0x80) {
        if (!IsControlByte(static_cast<uint8_t>(u))) name += static_cast<char>(u);
        continue;
      }
      if (u < 0xA0) continue;  // the C1 controls
      const int b = UnicodeToCp437(u);
      name += b >= 128 ? static_cast<char>(b) : '?';
    }
    return name;
  }
  for (char c : raw) {
    if (!IsControlByte(static_cast<uint8_t>(c))) name += c;
  }
  return name;
}

}  // namespace bk
