// Sending on a pty line: the cost of one synchronous Write of a short text, as the door's
// output path makes it for every text it sends.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/line_devices.h"
#include "platform/testing/pty_pair.h"

namespace bk {
namespace {

void BM_PtyLineWrite(benchmark::State& state) {
  PtyPair pty;
  pty.StartCollecting();
  auto line = OpenLineName(pty.slave_path());
  if (line == nullptr) {
    state.SkipWithError("no pty");
    return;
  }
  std::string text(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    line->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  pty.Collected();
}
BENCHMARK(BM_PtyLineWrite)->Arg(1)->Arg(16)->Arg(80);

void BM_PtyLineCarrier(benchmark::State& state) {
  PtyPair pty;
  auto line = OpenLineName(pty.slave_path());
  for (auto _ : state) benchmark::DoNotOptimize(line->Carrier());
}
BENCHMARK(BM_PtyLineCarrier);

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
