// Whole-list scan of the largest database (32767 listings) with a board-name test that never
// matches: the door's block scan (many records a read, the field tested in the raw record), and
// for comparison every record read by ReadListing with its own open, seek, read and close. The
// one-read pass over the same file shows what the file system alone costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/runtime/environment.h"
#include "platform/files.h"

namespace bk {
namespace {

constexpr int16_t kMaxListings = 32767;

// A temporary working folder holding the full database, for one benchmark.
class FullDatabase {
 public:
  FullDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bk-bench-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    Env.working_folder = dir_.string();
    ListingRecord l = BuiltInListing(3);
    l.Status = kStatusEntered;
    std::ofstream out(dir_ / kListingFileName, std::ios::binary);
    for (int n = 1; n <= kMaxListings; ++n) {
      l.RecordNumber = static_cast<int16_t>(n);
      l.BoardName = "Board number " + std::to_string(n);
      ListingBytes b = EncodeListing(l);
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
  }
  ~FullDatabase() {
    Env.working_folder.clear();
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_;
};

void BM_ScanWithReadListing(benchmark::State& state) {
  FullDatabase db;
  const std::string wanted = UpperCase("no such board");
  ListingRecord scratch;
  for (auto _ : state) {
    CountListings(Env.working_folder);
    int matches = 0;
    for (int n = 1; n <= ListingCount; ++n) {
      ReadListing(Env.working_folder, static_cast<int16_t>(n), scratch);
      if (UpperCase(scratch.BoardName).find(wanted) != std::string::npos) ++matches;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * kMaxListings);
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMaxListings,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ScanWithReadListing)->Unit(benchmark::kMillisecond);

void BM_ScanInBlocks(benchmark::State& state) {
  FullDatabase db;
  const std::string wanted = UpperCase("no such board");
  for (auto _ : state) {
    CountListings(Env.working_folder);
    ListingScan scan(Env.working_folder, ListingCount);
    const int16_t hit = FindRecord(scan, 1, [&wanted](ListingView r) {
      return ContainsUpperCased(RawText(r, listing_layout::kBoardName, listing_layout::kText60),
                                wanted);
    });
    if (hit != 0) state.SkipWithError("the scan found something");
  }
  state.SetItemsProcessed(state.iterations() * kMaxListings);
  state.counters["per_record"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kMaxListings,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ScanInBlocks)->Unit(benchmark::kMillisecond);

// The same bytes in one read through, for scale.
void BM_ReadWholeFileOnce(benchmark::State& state) {
  FullDatabase db;
  for (auto _ : state) {
    size_t bytes = 0;
    ReadThrough(ListingFilePath(Env.working_folder), [&bytes](std::string_view piece) {
      bytes += piece.size();
      return true;
    });
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadWholeFileOnce)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
