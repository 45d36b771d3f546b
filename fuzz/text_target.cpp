// The text conversions on arbitrary bytes: TextToInt, ParseWholeNumber and the case and centring
// helpers; the drop files' item reader (ReadText, ReadNumber) over the bytes as a file; and the
// door's keyed ReadNumber with the bytes as the caller's keys. No crash or undefined behaviour,
// the strict and lenient readers agree, and the keyed number is what its keys spell.
#include <stdio.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "door/runtime/call_state.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/ending.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "door/runtime/text.h"
#include "fuzz/fuzz_targets.h"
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

// What ReadNumber holds when its keys reach Enter: every byte kept (255 at most), backspace
// removing the last, XON and XOFF taken by the line's flow control; nullopt when the keys hold
// no Enter.
std::optional<std::string> KeyedText(std::string_view keys) {
  std::string held;
  for (char c : keys) {
    if (c == 0x11 || c == 0x13) continue;
    if (c == 8) {
      if (!held.empty()) held.pop_back();
    } else if (c == 13) {
      return held;
    } else if (held.size() < kMaxText) {
      held += c;
    }
  }
  return std::nullopt;
}

// Keys within what the receive ring holds, so that none is lost to an overflow.
constexpr size_t kMostKeys = 1000;

void CheckKeyedNumber(std::string_view keys) {
  keys = keys.substr(0, kMostKeys);
  static FakeConsole* console = new FakeConsole();
  static FakeClock* clock = new FakeClock();
  Env.console = console;
  Env.clock = clock;
  RegisterShutdown(nullptr);
  ResetCallState();
  ResetLocalScreen();
  auto device = std::make_unique<FakeSerialDevice>();
  FakeSerialDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 2400;
  Call.ComPort = 1;
  Call.LogonTime = clock->SecondsSinceMidnight();
  line->Feed(std::string(keys));
  // The caller hangs up once every key has been read, or once the door waits on an XOFF that
  // no later key releases (a hold has no time limit while carrier lasts).
  clock->on_wait = [line] {
    if (line->incoming.empty() && (!ReceiveReady() || XoffHeld())) line->carrier = false;
  };
  int32_t value = 0;
  bool returned = false;
  const int code = RunProgramBody([&] {
    value = ReadNumber();
    returned = true;
  });
  clock->on_wait = nullptr;
  ClosePort();
  FUZZ_CHECK(code == 0);
  const std::optional<std::string> held = KeyedText(keys);
  // With an Enter among the keys ReadNumber returns (an XOFF left standing may hold its echo
  // until the caller hangs up); without one it never does.
  if (returned) FUZZ_CHECK(held && value == ParseWholeNumber(*held).value_or(0));
  if (held && keys.find('\x13') == std::string_view::npos) FUZZ_CHECK(returned);
}

}  // namespace

int TextTarget(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckConversions(text);
  CheckItemReader(text);
  CheckKeyedNumber(text);
  return 0;
}

}  // namespace bk::fuzz
