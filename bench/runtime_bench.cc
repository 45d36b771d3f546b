// The output path: LocalAnsi into the cell buffer on a mixed ANSI stream, DoorWrite in remote mode
// through a fake line (a byte at a time and a line at a time), and the main menu drawn in each
// look.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "door/app/main_menu.h"
#include "door/data/color_scheme.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "platform/testing/fakes.h"

namespace bk {
namespace {

// A screenful as the door draws one: colour changes, cursor moves, text, line ends, clears.
std::string MixedAnsiStream() {
  std::string s;
  for (int screen = 0; screen < 4; ++screen) {
    s += "\x1b[0;1;37;40m\x1b[2J";
    for (int row = 1; row <= 23; ++row) {
      s += "\x1b[" + std::to_string(row) + ";3H";
      s += AnsiColorText(static_cast<uint8_t>(row * 7));
      s += "Board Name: The Big City BBS   ";
      s += "\x1b[0;1;33;44m(555) 123-4567\x1b[0;37;40m";
      s += "  Nodes: 4\t9600-33600\x1b[K\r\n";
    }
    for (int i = 0; i < 30; ++i) s += "Scrolling text line number " + std::to_string(i) + "\r\n";
  }
  return s;
}

struct Fakes {
  FakeConsole console;
  FakeClock clock;
  Fakes() {
    Env.console = &console;
    Env.clock = &clock;
    ResetCallState();
    ResetLocalScreen();
  }
};

void BM_LocalAnsiMixedStream(benchmark::State& state) {
  Fakes fakes;
  const std::string stream = MixedAnsiStream();
  for (auto _ : state) {
    LocalAnsiWrite(stream);
    benchmark::DoNotOptimize(LocalScreen.cell.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
}
BENCHMARK(BM_LocalAnsiMixedStream);

// Remote output through a fake line: what the door costs per byte besides the line itself.
void RemoteDoorWrite(benchmark::State& state, size_t chunk) {
  Fakes fakes;
  auto device = std::make_unique<FakeSerialDevice>();
  FakeSerialDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 2400;
  const std::string stream = MixedAnsiStream();
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += chunk) {
      DoorWrite(std::string_view(stream).substr(at, chunk));
    }
    FlushOutput();
    line->sent.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
  ClosePort();
}

void BM_RemoteDoorWritePerByte(benchmark::State& state) { RemoteDoorWrite(state, 1); }
BENCHMARK(BM_RemoteDoorWritePerByte);

void BM_RemoteDoorWritePerLine(benchmark::State& state) { RemoteDoorWrite(state, 80); }
BENCHMARK(BM_RemoteDoorWritePerLine);

// The CPU time of one main menu for a remote caller: art look (arg 1) or plain look (arg 0).
void BM_DrawMainMenu(benchmark::State& state) {
  Fakes fakes;
  auto device = std::make_unique<FakeSerialDevice>();
  FakeSerialDevice* line = device.get();
  AttachLine(std::move(device));
  Call.BaudRate = 2400;
  Colors = ColorScheme{};
  Colors.ExtendedAnsi = state.range(0) != 0 ? 1 : 0;
  IsSysop = true;
  size_t bytes = 0;
  for (auto _ : state) {
    DrawMainMenu();
    FlushOutput();  // as the key wait after the menu does
    bytes = line->sent.size();
    line->sent.clear();
  }
  state.counters["bytes_sent"] = static_cast<double>(bytes);
  ClosePort();
}
BENCHMARK(BM_DrawMainMenu)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
