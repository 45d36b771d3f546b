// BrdKeep.Svc at its largest: 32767 listings, each with its services. The bulk read that the
// exports make (one query for every row), the address search's read "a host contains X", and
// the same question as SQLite's own LIKE '%x%' query on the table.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "bench/bench_database.h"
#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/services_store.h"
#include "door/runtime/environment.h"

namespace bk {
namespace {

// Held by no host.
constexpr const char* kNoSuchHost = "qqqqqq";

ListingServices BenchServices(int n) {
  const std::string host = "bbs" + std::to_string(n) + ".example.net";
  ListingServices s;
  s.telnet_host = host;
  s.telnet_port = 2300 + n % 100;
  s.ssh_host = host;
  s.web = "https://" + host + "/";
  s.email = "sysop@" + host;
  return s;
}

// The benchmark folder with a store holding every listing's services.
class ServicesDoor : public BenchDoor {
 public:
  // The first row through the door's own save (which makes the store), the rest in one
  // transaction of the same rows.
  void StartWithServices() {
    Start();
    const ListingFileLock lock(Env.working_folder);
    ListingRecord first = BenchListing(1);
    first.RecordNumber = 1;
    WriteServices(Folder(), first, BenchServices(1));
    ResetServicesStore();
    sqlite3* db = nullptr;
    sqlite3_open((Folder() + "/" + kServicesFileName).c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO listing_service (record, tie, telnet_host, telnet_port, "
                       "ssh_host, web, email, saved_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0)",
                       -1, &put, nullptr);
    for (int n = 2; n <= kMaxListings; ++n) {
      ListingRecord l = BenchListing(n);
      const ListingServices s = BenchServices(n);
      sqlite3_bind_int(put, 1, n);
      sqlite3_bind_int64(put, 2, static_cast<int64_t>(ListingTie(l)));
      sqlite3_bind_text(put, 3, s.telnet_host.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(put, 4, s.telnet_port);
      sqlite3_bind_text(put, 5, s.ssh_host.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(put, 6, s.web.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(put, 7, s.email.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(put);
      sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

void BM_ReadAllServices(benchmark::State& state) {
  ServicesDoor door;
  door.StartWithServices();
  size_t rows = 0;
  for (auto _ : state) {
    const AllServices all = ReadAllServices(door.Folder());
    rows = all.rows.size();
    benchmark::DoNotOptimize(rows);
  }
  if (rows != static_cast<size_t>(kMaxListings)) state.SkipWithError("rows missing");
  // Every row read belongs to its listing.
  ListingRecord last = BenchListing(kMaxListings);
  last.RecordNumber = kMaxListings;
  if (ReadAllServices(door.Folder()).For(last).known != ServicesKnown::kKnown) {
    state.SkipWithError("the last listing's services are not known");
  }
  state.counters["us_per_row"] = benchmark::Counter(
      kMaxListings, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  door.Stop();
}
BENCHMARK(BM_ReadAllServices)->Unit(benchmark::kMillisecond)->UseRealTime();

// The address search's read: every row tested inside the query, only the rows that pass copied.
void BM_HostContainsScan(benchmark::State& state) {
  ServicesDoor door;
  door.StartWithServices();
  const std::string wanted = UpperCase(kNoSuchHost);
  size_t found = 0;
  for (auto _ : state) {
    const AllServices hits = ReadServicesWithHost(door.Folder(), wanted);
    found += hits.rows.size() + (hits.readable ? 0 : 1);
    benchmark::DoNotOptimize(found);
  }
  if (found != 0) state.SkipWithError("the scan found something");
  // The same read finds every listing by a host they all have, each row its listing's.
  const AllServices all = ReadServicesWithHost(door.Folder(), "EXAMPLE.NET");
  ListingRecord last = BenchListing(kMaxListings);
  last.RecordNumber = kMaxListings;
  if (all.rows.size() != static_cast<size_t>(kMaxListings) ||
      all.For(last).known != ServicesKnown::kKnown) {
    state.SkipWithError("the scan missed listings");
  }
  door.Stop();
}
BENCHMARK(BM_HostContainsScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same question asked of SQLite on the same file.
void BM_SqliteHostLike(benchmark::State& state) {
  ServicesDoor door;
  door.StartWithServices();
  sqlite3* db = nullptr;
  sqlite3_open((door.Folder() + "/" + kServicesFileName).c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT record FROM listing_service WHERE telnet_host LIKE ?1 OR "
                     "ssh_host LIKE ?1 OR rlogin_host LIKE ?1",
                     -1, &st, nullptr);
  const std::string pattern = std::string("%") + kNoSuchHost + "%";
  sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  int found = 0;
  for (auto _ : state) {
    while (sqlite3_step(st) == SQLITE_ROW) ++found;
    sqlite3_reset(st);
  }
  if (found != 0) state.SkipWithError("the query found something");
  sqlite3_finalize(st);
  sqlite3_close(db);
  door.Stop();
}
BENCHMARK(BM_SqliteHostLike)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bk

BENCHMARK_MAIN();
