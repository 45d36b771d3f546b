// The cost of the caller's character set on the output path: what the door sends for an art
// screen, through DoorWrite to a fake line, as code page 437 (bytes as they are) and as UTF-8
// (one table look-up a byte); the translation alone; and the main menu drawn in both.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "door/app/main_menu.h"
#include "door/data/color_scheme.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/serial_port.h"
#include "platform/testing/fakes.h"

namespace bk {
namespace {

// An art screen's bytes: colour changes and cursor moves around rows of shading, box lines and
// blocks (most of its text is above 127) and a line of plain text.
std::string ArtScreenStream() {
  std::string s = "\x1b[0;1;37;40m\x1b[2J\x1b[H";
  for (int row = 1; row <= 23; ++row) {
    s += "\x1b[" + std::to_string(row) + ";3H\x1b[0;1;30;47m \xdd\x1b[0;34m";
    s += std::string(4, '\xce');
    s += "\x1b[0;1;47m\xb3\x1b[0;30;47m";
    s += std::string(40, '\xc4');
    s += "\xbf\xdb\xdc\xdf\xb0\xb1\xb2 Add a BBS\x1b[0;37;40m\r\n";
  }
  return s;
}

struct Fakes {
  FakeConsole console;
  FakeClock clock;
  FakeSerialDevice* line = nullptr;
  explicit Fakes(Charset charset) {
    Env.console = &console;
    Env.clock = &clock;
    ResetCallState();
    ResetLocalScreen();
    auto device = std::make_unique<FakeSerialDevice>();
    line = device.get();
    AttachLine(std::move(device));
    Call.BaudRate = 2400;
    CallerCharset = charset;
  }
  ~Fakes() {
    ClosePort();
    CallerCharset = Charset::kCp437;
  }
};

// DoorWrite a line at a time; bytes processed are the door's own.
void RemoteArtScreen(benchmark::State& state, Charset charset) {
  Fakes fakes(charset);
  const std::string stream = ArtScreenStream();
  size_t sent = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += 80) {
      DoorWrite(std::string_view(stream).substr(at, 80));
    }
    FlushOutput();
    sent = fakes.line->sent.size();
    fakes.line->sent.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
  state.counters["bytes_sent"] = static_cast<double>(sent);
}
void BM_RemoteArtScreenCp437(benchmark::State& state) { RemoteArtScreen(state, Charset::kCp437); }
BENCHMARK(BM_RemoteArtScreenCp437);
void BM_RemoteArtScreenUtf8(benchmark::State& state) { RemoteArtScreen(state, Charset::kUtf8); }
BENCHMARK(BM_RemoteArtScreenUtf8);

// The translation alone, per byte of door output: the code page 437 path passes the text
// through.
void CallerBytesOf(benchmark::State& state, Charset charset) {
  CallerCharset = charset;
  const std::string stream = ArtScreenStream();
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += 80) {
      benchmark::DoNotOptimize(CallerBytes(std::string_view(stream).substr(at, 80)).data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
  CallerCharset = Charset::kCp437;
}
void BM_CallerBytesCp437(benchmark::State& state) { CallerBytesOf(state, Charset::kCp437); }
BENCHMARK(BM_CallerBytesCp437);
void BM_CallerBytesUtf8(benchmark::State& state) { CallerBytesOf(state, Charset::kUtf8); }
BENCHMARK(BM_CallerBytesUtf8);

// One art main menu for a remote caller.
void DrawArtMainMenu(benchmark::State& state, Charset charset) {
  Fakes fakes(charset);
  Colors = ColorScheme{};
  Colors.ExtendedAnsi = 1;
  IsSysop = true;
  size_t sent = 0;
  for (auto _ : state) {
    DrawMainMenu();
    FlushOutput();
    sent = fakes.line->sent.size();
    fakes.line->sent.clear();
  }
  state.counters["bytes_sent"] = static_cast<double>(sent);
}
void BM_DrawArtMainMenuCp437(benchmark::State& state) { DrawArtMainMenu(state, Charset::kCp437); }
BENCHMARK(BM_DrawArtMainMenuCp437)->Unit(benchmark::kMicrosecond);
void BM_DrawArtMainMenuUtf8(benchmark::State& state) { DrawArtMainMenu(state, Charset::kUtf8); }
BENCHMARK(BM_DrawArtMainMenuUtf8)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
