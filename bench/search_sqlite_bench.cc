// A board-name search that matches nothing over 32767 listings: the door's search (the list read
// in blocks, the upper-cased containment test on the raw record) beside the same query in SQLite
// (LIKE '%text%' over a table of the same listings in a file on the same disk, in-process).
// bench/run.sh reports the ratio of the two from one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench/bench_database.h"
#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/listings/listing_card.h"
#include "door/listings/search.h"
#include "door/runtime/environment.h"

namespace bk {
namespace {

// The longest board-name entry the search takes (11 bytes), held by no listing.
constexpr const char* kNoSuchBoard = "QQQQQQQQQQQ";

void BM_DoorSearchNoMatch(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  for (auto _ : state) {
    door.FreshCall();
    // C for board name, the entry, Enter; a key for the no-match notice; Q back to the menu.
    door.Line().Feed(std::string("c") + kNoSuchBoard + "\r q");
    SearchListings();
    benchmark::DoNotOptimize(CardsShown);
  }
  if (CardsShown != 0) state.SkipWithError("the search found something");
  state.counters["us_per_record"] = benchmark::Counter(
      kMaxListings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  door.Stop();
}
BENCHMARK(BM_DoorSearchNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan alone: the block reads and the containment test on the raw record, no screens.
void BM_DoorScanNoMatch(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  const std::string wanted = kNoSuchBoard;
  for (auto _ : state) {
    CountListings(Env.working_folder);
    ListingScan scan(Env.working_folder, ListingCount);
    const int16_t hit = FindRecord(scan, 1, [&wanted](ListingView r) {
      return ContainsUpperCased(RawText(r, listing_layout::kBoardName, listing_layout::kText60),
                                wanted);
    });
    if (hit != 0) state.SkipWithError("the scan found something");
  }
  door.Stop();
}
BENCHMARK(BM_DoorScanNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error);
    std::abort();
  }
}

// The listings as a table with one column a field, filled in one transaction.
sqlite3* OpenListingTable(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Exec(db,
       "CREATE TABLE listings (RecordNumber INTEGER PRIMARY KEY, BoardName TEXT, SysopName TEXT,"
       " AreaCode TEXT, Exchange TEXT, LastFour TEXT, City TEXT, State TEXT, PhoneText TEXT,"
       " Nodes INTEGER, SpareText TEXT, SpareNumber INTEGER, OnlineStorage TEXT,"
       " MinBaud INTEGER, MaxBaud INTEGER, BaudText TEXT, Hours TEXT, PayRate TEXT,"
       " PayRequired INTEGER, Support TEXT, SoftwareName TEXT, SoftwareVersion TEXT,"
       " SoftwareText TEXT, Networks TEXT, Comment1 TEXT, Comment2 TEXT, Comment3 TEXT,"
       " Comment4 TEXT, Comment5 TEXT, InfoBy TEXT, Status INTEGER, AdFile TEXT)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO listings VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                     "?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  for (int n = 1; n <= kMaxListings; ++n) {
    const ListingRecord l = BenchListing(n);
    int i = 0;
    auto text = [&](const std::string& s) {
      sqlite3_bind_text(insert, ++i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    };
    auto number = [&](int64_t v) { sqlite3_bind_int64(insert, ++i, v); };
    number(l.RecordNumber);
    for (const std::string* s : {&l.BoardName, &l.SysopName, &l.AreaCode, &l.Exchange, &l.LastFour,
                                 &l.City, &l.State, &l.PhoneText}) {
      text(*s);
    }
    number(l.Nodes);
    text(l.SpareText);
    number(l.SpareNumber);
    text(l.OnlineStorage);
    number(l.MinBaud);
    number(l.MaxBaud);
    for (const std::string* s : {&l.BaudText, &l.Hours, &l.PayRate}) text(*s);
    number(l.PayRequired);
    for (const std::string* s :
         {&l.Support, &l.SoftwareName, &l.SoftwareVersion, &l.SoftwareText, &l.Networks}) {
      text(*s);
    }
    for (const std::string& c : l.Comment) text(c);
    text(l.InfoBy);
    number(l.Status);
    text(l.AdFile);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  return db;
}

void BM_SqliteLikeNoMatch(benchmark::State& state) {
  BenchDoor door;
  door.Start();
  sqlite3* db = OpenListingTable(door.Folder() + "/listings.db");
  const std::string pattern = std::string("%") + kNoSuchBoard + "%";
  for (auto _ : state) {
    // Prepared per query, as a search would be, and every matching row stepped through.
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM listings WHERE BoardName LIKE ?1 ORDER BY RecordNumber",
                       -1, &query, nullptr);
    sqlite3_bind_text(query, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    int matches = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++matches;
    sqlite3_finalize(query);
    if (matches != 0) state.SkipWithError("the query found something");
  }
  state.counters["us_per_record"] = benchmark::Counter(
      kMaxListings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  sqlite3_close(db);
  door.Stop();
}
BENCHMARK(BM_SqliteLikeNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
