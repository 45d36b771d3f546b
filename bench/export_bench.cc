// Bkeep.Lst, the plain-text list export, of the largest database (32767 listings).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_database.h"
#include "door/listings/list_download.h"
#include "door/runtime/environment.h"

namespace bk {
namespace {

// Times ExportList on the fixture's database, then takes the finished file's size for both the
// sanity check and the throughput.
void BM_ExportList(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  for (auto _ : state) ExportList(Env.working_folder);
  const auto bytes = std::filesystem::file_size(door.Folder() + "/Bkeep.Lst");
  // Under 100 bytes a listing, 3,276,700 in all, fails the run.
  if (bytes < static_cast<uintmax_t>(kMaxListings) * 100) state.SkipWithError("short export");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["list_bytes"] = static_cast<double>(bytes);
  door.Stop();
}
// Wall time counts disk waits, which CPU time would miss.
BENCHMARK(BM_ExportList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
