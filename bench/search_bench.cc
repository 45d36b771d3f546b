// Whole-list search cost: a board-name search that matches nothing over the largest database
// (32767 listings, read in blocks and tested in the raw record), the bare per-record reads for
// comparison, and the browse up to its first card.
#include <benchmark/benchmark.h>

#include <string>

#include "door/data/listing_db.h"
#include "door/data/listing_record.h"
#include "door/listings/listing_card.h"
#include "door/listings/search.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

constexpr int16_t kMaxListings = 32767;

// The test fixture's fakes and temporary working directory, held for a whole benchmark.
class BenchDoor : public DoorTest {
 public:
  void TestBody() override {}
  void Start() {
    SetUp();
    GoRemote();
    Call.AnsiEnabled = false;
    WriteDatabase();
  }
  void Stop() { TearDown(); }

  void FreshCall() {
    Call.LogonTime = clock_.SecondsSinceMidnight();
    line_->sent.clear();
  }
  FakeSerialDevice& Line() { return *line_; }

 private:
  void WriteDatabase() {
    ListingRecord l = BuiltInListing(2);
    l.Status = kStatusEntered;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(kMaxListings) * listing_layout::kRecordSize);
    for (int n = 1; n <= kMaxListings; ++n) {
      l.RecordNumber = static_cast<int16_t>(n);
      l.BoardName = "Board " + std::to_string(n);
      ListingBytes b = EncodeListing(l);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    WriteFileBytes(dir_ / kListingFileName, bytes);
  }
};

void BM_SearchNoMatch(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  for (auto _ : state) {
    door.FreshCall();
    // Board-name search for a text no listing holds, the notice's pause, then Quit.
    door.Line().Feed("cqqqqqqqqqqq\r q");
    SearchListings();
    benchmark::DoNotOptimize(CardsShown);
  }
  if (CardsShown != 0) state.SkipWithError("the search found something");
  state.counters["per_record"] = benchmark::Counter(
      kMaxListings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  door.Stop();
}
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadEveryRecord(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  ListingRecord record;
  for (auto _ : state) {
    CountListings(Env.working_folder);
    for (int n = 1; n <= ListingCount; ++n) {
      ReadListing(Env.working_folder, static_cast<int16_t>(n), record);
      benchmark::DoNotOptimize(record.BoardName.data());
    }
  }
  state.counters["per_record"] = benchmark::Counter(
      kMaxListings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  door.Stop();
}
BENCHMARK(BM_ReadEveryRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The browse up to its first card and the caller's N: what a caller waits for after pressing B.
void BM_BrowseFirstCard(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  for (auto _ : state) {
    door.FreshCall();
    door.Line().Feed("n");
    BrowseListings();
    benchmark::DoNotOptimize(CurrentListing.RecordNumber);
  }
  if (door.Line().sent.find("Board 1") == std::string::npos) {
    state.SkipWithError("the first card was not shown");
  }
  door.Stop();
}
BENCHMARK(BM_BrowseFirstCard)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
