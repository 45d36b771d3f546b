// The text conversions on arbitrary bytes: TextToInt, ParseWholeNumber and the case and centring
// helpers; the drop files' item reader (ReadText, ReadNumber) over the bytes as a file; and the
// door's keyed ReadNumber with the bytes as the caller's keys, decoded as a code page 437 and as a
// UTF-8 caller's (escape sequences, UTF-8 characters), and ReadLine over the same keys. No crash
// or undefined behaviour, the strict and lenient readers agree, the keyed number is what its
// digits-only echo spells, and a keyed line holds and echoes printable characters only.
#include <stdio.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/app/door_state.h"
#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/prompts.h"
#include "door/runtime/serial_port.h"
#include "fuzz/fuzz_targets.h"
#include "platform/cp437.h"
#include "platform/testing/fakes.h"

namespace bk::fuzz {
namespace {

void CheckConversions(std::string_view text) {
  const size_t size = text.size();
  std::optional<int32_t> whole = ParseWholeNumber(text);
  int16_t lenient = TextToInt(text);
  if (whole) FUZZ_CHECK(lenient == static_cast<int16_t>(static_cast<uint16_t>(*whole & 0xFFFF)));
  // Plain decimal text must read as the C library reads it.
  if (whole && text.find('$') == std::string_view::npos) {
    std::string copy(text);
    FUZZ_CHECK(std::strtoll(copy.c_str(), nullptr, 10) == *whole);
  }
  FUZZ_CHECK(UpperCase(text).size() == size && ProperCase(text).size() == size);
  std::string centred = CenterText(text);
  FUZZ_CHECK(size < 80 ? centred.size() == size + (80 - size) / 2 : centred == text);
  FUZZ_CHECK(Clip255(text).size() <= 255);
  FUZZ_CHECK(TrimSpaces(text).size() <= size);
  (void)IntToText(lenient);
}

// The bytes as a drop file read item by item, texts and numbers taken in turn by the bits of
// the first byte.
void CheckItemReader(std::string_view text) {
  if (text.empty()) return;
  std::string copy(text);
  FILE* file = fmemopen(copy.data(), copy.size(), "rb");
  FUZZ_CHECK(file != nullptr);
  TextItemReader reader(file);
  const uint8_t pattern = static_cast<uint8_t>(text[0]);
  for (int item = 0; item < 48; ++item) {
    if (pattern >> (item % 8) & 1) {
      FUZZ_CHECK(reader.ReadText().size() <= 255);
    } else {
      if (!reader.ReadNumber().has_value()) FUZZ_CHECK(reader.Failed());
    }
  }
  fclose(file);
}

// The number a keyed entry's echo spells: each digit echoed, each backspace taking the last one
// back. The echo must hold nothing else, whatever the keys were (escape sequences, UTF-8,
// controls).
std::optional<std::string> EchoedDigits(std::string_view echo) {
  std::string held;
  for (char c : echo) {
    if (c >= '0' && c <= '9') {
      held += c;
    } else if (c == 8) {
      if (held.empty()) return std::nullopt;
      held.pop_back();
    } else {
      return std::nullopt;
    }
  }
  return held;
}

// Keys within what the receive ring holds, so that none is lost to an overflow.
constexpr size_t kMostKeys = 1000;

// What a prompt made of the caller's keys: whether the door ended or the prompt returned, whether
// an XOFF still held the echo, and everything sent to the caller.
struct KeyedRun {
  int code = 0;
  bool returned = false;
  bool held = false;
  std::string sent;
};

// Runs `prompt` for a remote caller (ANSI off, so a line end sends no colour and the echo stands
// alone) whose keys are `keys`, read as a caller of `charset`.
KeyedRun RunKeyed(std::string_view keys, Charset charset, const std::function<void()>& prompt) {
  keys = keys.substr(0, kMostKeys);
  static FakeConsole* console = new FakeConsole();
  static FakeClock* clock = new FakeClock();
  Env.console = console;
  Env.clock = clock;
  StartDoorSession();
  CallerCharset = charset;
  auto device = std::make_unique<FakeSerialDevice>();
  FakeSerialDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 2400;
  Call.ComPort = 1;
  Call.AnsiEnabled = false;
  Call.LogonTime = clock->SecondsSinceMidnight();
  line->Feed(std::string(keys));
  // The caller hangs up once every key has been read, or once the door waits on an XOFF that
  // no later key releases (a hold has no time limit while carrier lasts).
  clock->on_wait = [line] {
    if (line->incoming.empty() && (!ReceiveReady() || XoffHeld())) line->carrier = false;
  };
  KeyedRun run;
  run.code = RunUntilExit([&] {
    prompt();
    run.returned = true;
  });
  // An XOFF that no later key released holds the rest of the echo for good: the caller hangs up
  // so that the port can close, and the echo cannot be read whole.
  run.held = XoffHeld();
  if (run.held) line->carrier = false;
  FlushOutput();
  clock->on_wait = nullptr;
  ClosePort();
  CallerCharset = Charset::kCp437;
  run.sent = std::move(line->sent);
  return run;
}

// The bytes as a caller's keys to the number prompt, read as a code page 437 caller (cp437) or
// a UTF-8 one: whatever the keys, the echo holds digits and backspaces only, and the number is
// what the echo spells.
void CheckKeyedNumber(std::string_view keys, Charset charset) {
  keys = keys.substr(0, kMostKeys);  // the keys the door is given
  int32_t value = 0;
  const KeyedRun run = RunKeyed(keys, charset, [&] { value = ReadNumber(); });
  const bool returned = run.returned;
  FUZZ_CHECK(run.code == 0);
  if (run.held) return;
  std::string_view echo = run.sent;
  if (returned) {
    // The entry ends with its line end (CR LF).
    FUZZ_CHECK(echo.size() >= 2 && echo.substr(echo.size() - 2) == "\r\n");
    echo.remove_suffix(2);
  } else {
    // An entry cut off by the hang-up may be followed by the ending's own text.
    echo = echo.substr(0, echo.find_first_not_of("0123456789\b"));
  }
  const std::optional<std::string> digits = EchoedDigits(echo);
  FUZZ_CHECK(digits.has_value());
  if (returned) FUZZ_CHECK(value == ParseWholeNumber(*digits).value_or(0));
  // An Enter always ends the entry: no escape sequence or broken UTF-8 character swallows it
  // (an XOFF that nothing releases may hold the echo until the hang-up).
  if (keys.find('\r') != std::string_view::npos && keys.find('\x13') == std::string_view::npos) {
    FUZZ_CHECK(returned);
  }
}

// The bytes as a caller's keys to a line of text (ReadLine), read as a code page 437 and as a
// UTF-8 caller's: the line holds printable characters only, its echo holds no control byte but
// the erasing backspaces, and the echo spells the line.
void CheckKeyedLine(std::string_view keys, Charset charset) {
  std::string text;
  const KeyedRun run = RunKeyed(keys, charset, [&] { ReadLine(text, 60); });
  FUZZ_CHECK(run.code == 0);
  if (!run.returned || run.held) return;
  FUZZ_CHECK(text.size() <= 60);
  for (char c : text) {
    const uint8_t b = static_cast<uint8_t>(c);
    FUZZ_CHECK((b >= 32 && b <= 126) || (b >= 128 && b <= 254));
  }
  std::string_view echo = run.sent;
  FUZZ_CHECK(echo.size() >= 2 && echo.substr(echo.size() - 2) == "\r\n");
  echo.remove_suffix(2);
  // The echo, character by character: a UTF-8 caller's characters take one to three bytes, and
  // one erasure takes back a whole character.
  std::vector<std::string> spelled;
  for (size_t i = 0; i < echo.size();) {
    if (echo.substr(i, 3) == "\b \b") {
      FUZZ_CHECK(!spelled.empty());
      spelled.pop_back();
      i += 3;
      continue;
    }
    FUZZ_CHECK(static_cast<uint8_t>(echo[i]) >= 32);
    size_t n = 1;
    if (charset == Charset::kUtf8) n += Utf8ContinuationCount(static_cast<uint8_t>(echo[i]));
    FUZZ_CHECK(i + n <= echo.size());
    spelled.emplace_back(echo.substr(i, n));
    i += n;
  }
  std::string whole;
  for (const std::string& c : spelled) whole += c;
  // A UTF-8 caller's echo is the line's UTF-8 form.
  FUZZ_CHECK(whole == (charset == Charset::kUtf8 ? Cp437TextAsUtf8(text) : text));
}

}  // namespace

int TextTarget(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckConversions(text);
  CheckItemReader(text);
  CheckKeyedNumber(text, Charset::kCp437);
  CheckKeyedNumber(text, Charset::kUtf8);
  CheckKeyedLine(text, Charset::kCp437);
  CheckKeyedLine(text, Charset::kUtf8);
  return 0;
}

}  // namespace bk::fuzz
