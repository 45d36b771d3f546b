#include "door/data/services_store.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "door/data/listing_scan.h"
#include "door/data/service_checks.h"
#include "door/runtime/door_log.h"

namespace bk {

namespace {

// How long a statement waits for another node's transaction before it gives up.
constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS listing_service (
  record      INTEGER PRIMARY KEY,
  tie         INTEGER NOT NULL,
  telnet_host TEXT NOT NULL DEFAULT '',
  telnet_port INTEGER NOT NULL DEFAULT 23,
  ssh_host    TEXT NOT NULL DEFAULT '',
  ssh_port    INTEGER NOT NULL DEFAULT 22,
  rlogin_host TEXT NOT NULL DEFAULT '',
  rlogin_port INTEGER NOT NULL DEFAULT 513,
  web         TEXT NOT NULL DEFAULT '',
  email       TEXT NOT NULL DEFAULT '',
  saved_at    INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS service_check (
  record          INTEGER NOT NULL,
  tie             INTEGER NOT NULL,
  protocol        TEXT NOT NULL CHECK (protocol IN ('telnet', 'ssh', 'rlogin', 'web')),
  checked_at      INTEGER,
  up              INTEGER,
  reason          TEXT,
  connect_ms      INTEGER,
  answer_screen   BLOB,
  software        TEXT,
  ssh_fingerprint TEXT,
  failure_streak  INTEGER NOT NULL DEFAULT 0,
  last_up         INTEGER,
  host            TEXT NOT NULL DEFAULT '',
  port            INTEGER NOT NULL DEFAULT 0,
  down_since      INTEGER,
  fingerprint_changed INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (record, tie, protocol)
);
PRAGMA user_version = 2;
)";

// What version 2 added to a version 1 store: the address a finding was made for, the start of an
// outage, and a changed host key.
constexpr const char* kVersion2 = R"(
ALTER TABLE service_check ADD COLUMN host TEXT NOT NULL DEFAULT '';
ALTER TABLE service_check ADD COLUMN port INTEGER NOT NULL DEFAULT 0;
ALTER TABLE service_check ADD COLUMN down_since INTEGER;
ALTER TABLE service_check ADD COLUMN fingerprint_changed INTEGER NOT NULL DEFAULT 0;
PRAGMA user_version = 2;
)";

// The one connection of the process, opened when first needed, for the store of one folder.
struct Store {
  sqlite3* db = nullptr;
  std::string path;
  pid_t pid = 0;
  bool reported = false;  // the store's trouble is in the log already
  bool in_batch = false;  // a ServicesBatch holds a transaction open
};
Store Svc;

// Once per process: what went wrong, and that the door goes on without the services.
void Report(const std::string& what) {
  if (Svc.reported) return;
  Svc.reported = true;
  DoorLog(LogKind::kStore, std::string(kServicesFileName) + ": " + what +
                               "; the listings' services are shown as unknown");
}

void ReportDb(const char* doing) {
  std::string what = std::string(doing) + " failed";
  if (Svc.db != nullptr) what += std::string(" (") + sqlite3_errmsg(Svc.db) + ")";
  Report(what);
}

void Close() {
  // A connection made before a fork belongs to the parent: the child leaves it alone. The close
  // waits for any statement still open (one whose step found the damage), so none is lost.
  if (Svc.db != nullptr && Svc.pid == getpid()) sqlite3_close_v2(Svc.db);
  Svc.db = nullptr;
  Svc.path.clear();
}

// The store's path in `folder`: the file under its own spelling, or one whose name differs only
// in letter case. Found without opening anything, so that a FIFO in its place cannot hold the door.
std::string StorePath(const std::string& folder) {
  const std::string dir = folder.empty() ? "." : folder;
  std::string exact = dir;
  if (exact.back() != '/') exact.push_back('/');
  const std::string base = exact;
  exact += kServicesFileName;
  struct stat st {};
  if (lstat(exact.c_str(), &st) == 0) return exact;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (strcasecmp(name.c_str(), kServicesFileName) == 0) return base + name;
  }
  return exact;
}

// A folder reached over a network file system, where WAL's shared memory cannot be shared by
// nodes on several machines.
bool OnNetworkFileSystem(const std::string& path) {
  const std::string dir = std::filesystem::path(path).parent_path().string();
  struct statfs fs {};
  if (statfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9p
    case 0x65735546UL:  // FUSE
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x0BD00BD0UL:  // Lustre
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
      return true;
    default:
      return false;
  }
}

bool Exec(const char* sql) {
  return sqlite3_exec(Svc.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A prepared statement, finalised however its use ends.
class Statement {
 public:
  explicit Statement(const char* sql) {
    if (sqlite3_prepare_v2(Svc.db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  bool ok() const { return stmt_ != nullptr; }
  void Bind(int i, int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  void Bind(int i, const std::string& text) {
    sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int i, const std::string& bytes) {
    sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }
  int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string Text(int i) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
    return bytes == nullptr ? std::string() : std::string(bytes, sqlite3_column_bytes(stmt_, i));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// host_contains(upper, host...): whether one of the hosts, none of them empty, contains `upper`
// as ContainsUpperCased takes it. The address search asks it of every row inside the query, on
// the row's own bytes, so that only the rows that pass are copied out.
void HostContains(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const auto bytes = [](sqlite3_value* value) {
    const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
    return data == nullptr
               ? std::string_view()
               : std::string_view(data, static_cast<size_t>(sqlite3_value_bytes(value)));
  };
  const std::string_view upper = bytes(argv[0]);
  bool found = false;
  for (int i = 1; i < argc && !found; ++i) {
    const std::string_view host = bytes(argv[i]);
    found = !host.empty() && ContainsUpperCased(host, upper);
  }
  sqlite3_result_int(context, found ? 1 : 0);
}

enum class Opened { kOpen, kMissing, kFailed };

// A store of version 1 gains version 2's columns, once, by whichever process opens it first. One
// that cannot be changed (a read-only file) keeps its services readable; its findings read as
// unchecked.
void UpgradeToVersion2() {
  if (!Exec("BEGIN IMMEDIATE")) return;
  int64_t schema = 0;
  {
    Statement version("PRAGMA user_version");
    if (version.ok() && version.Step() == SQLITE_ROW) schema = version.Int(0);
  }
  if (schema == 1 && !Exec(kVersion2)) {
    ReportDb("adding the checker's columns");
    Exec("ROLLBACK");
    return;
  }
  Exec("COMMIT");
}

// Opens the store of `folder`, creating it (and its schema) only when `create`. A store missing
// on a read is kMissing, and so is one that holds no schema yet (a first write killed early).
Opened Open(const std::string& folder, bool create) {
  const std::string path = StorePath(folder);
  if (Svc.db != nullptr && (Svc.path != path || Svc.pid != getpid())) Close();
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    Close();
    Report("not a regular file");
    return Opened::kFailed;
  }
  if (!exists) {
    Close();
    if (!create) return Opened::kMissing;
  }
  const bool network = OnNetworkFileSystem(path);
  if (Svc.db == nullptr) {
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &Svc.db, flags, nullptr) != SQLITE_OK) {
      ReportDb(create ? "creating the store" : "opening the store");
      sqlite3_close_v2(Svc.db);
      Svc.db = nullptr;
      return Opened::kFailed;
    }
    Svc.path = path;
    Svc.pid = getpid();
    sqlite3_busy_timeout(Svc.db, kBusyTimeoutMs);
    sqlite3_create_function_v2(Svc.db, "host_contains", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                               nullptr, HostContains, nullptr, nullptr, nullptr);
    // A store used over a network file system keeps the rollback journal from then on.
    if (network && !Exec("PRAGMA journal_mode = DELETE")) {
      ReportDb("choosing the rollback journal");
      Close();
      return Opened::kFailed;
    }
  }
  int64_t schema = 0;
  {
    Statement version("PRAGMA user_version");
    if (!version.ok() || version.Step() != SQLITE_ROW) {
      ReportDb("reading the store");
      Close();
      return Opened::kFailed;
    }
    schema = version.Int(0);
  }
  if (schema == 1) UpgradeToVersion2();
  if (schema != 0) return Opened::kOpen;
  if (!create) return Opened::kMissing;
  // A new store: WAL on a local disk (readers never wait for a save), its tables.
  if ((!network && !Exec("PRAGMA journal_mode = WAL")) || !Exec("BEGIN IMMEDIATE")) {
    ReportDb("setting up the store");
    Close();
    return Opened::kFailed;
  }
  if (!Exec(kSchema) || !Exec("COMMIT")) {
    ReportDb("making the store's tables");
    Exec("ROLLBACK");
    Close();
    return Opened::kFailed;
  }
  return Opened::kOpen;
}

constexpr const char* kColumns =
    "record, tie, telnet_host, telnet_port, ssh_host, ssh_port, rlogin_host, rlogin_port, web, "
    "email";

ListingServices ServicesOfRow(const Statement& row) {
  ListingServices s;
  s.telnet_host = row.Text(2);
  s.telnet_port = static_cast<int>(std::clamp<int64_t>(row.Int(3), -1, 65536));
  s.ssh_host = row.Text(4);
  s.ssh_port = static_cast<int>(std::clamp<int64_t>(row.Int(5), -1, 65536));
  s.rlogin_host = row.Text(6);
  s.rlogin_port = static_cast<int>(std::clamp<int64_t>(row.Int(7), -1, 65536));
  s.web = row.Text(8);
  s.email = row.Text(9);
  return s;
}

// A row that fails the checks was not written by the door: it is shown as nobody's.
ServicesRead Judge(uint64_t stored_tie, const ListingServices& services,
                   const ListingRecord& listing) {
  if (stored_tie != ListingTie(listing) || !ValidServices(services)) {
    return {ServicesKnown::kUnknown, {}};
  }
  if (services.Empty()) return {ServicesKnown::kNone, {}};
  return {ServicesKnown::kKnown, services};
}

void AddToHash(uint64_t& hash, std::string_view text) {
  constexpr uint64_t kPrime = 1099511628211ULL;
  // The length first, so that no two splits of the same bytes hash alike.
  for (size_t n = text.size(), i = 0; i < 2; ++i, n >>= 8) {
    hash = (hash ^ (n & 0xFF)) * kPrime;
  }
  for (const char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * kPrime;
}

}  // namespace

uint64_t ListingTie(const ListingRecord& listing) {
  uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  AddToHash(hash, listing.BoardName);
  AddToHash(hash, listing.PhoneText);
  AddToHash(hash, listing.InfoBy);
  return hash;
}

ServicesRead ReadServices(const std::string& folder, const ListingRecord& listing) {
  const Opened opened = Open(folder, false);
  if (opened == Opened::kMissing) return {ServicesKnown::kNone, {}};
  if (opened == Opened::kFailed) return {ServicesKnown::kUnknown, {}};
  Statement row(
      (std::string("SELECT ") + kColumns + " FROM listing_service WHERE record = ?").c_str());
  if (!row.ok()) {
    ReportDb("reading the services");
    return {ServicesKnown::kUnknown, {}};
  }
  row.Bind(1, listing.RecordNumber);
  const int step = row.Step();
  if (step == SQLITE_DONE) return {ServicesKnown::kNone, {}};
  if (step != SQLITE_ROW) {
    ReportDb("reading the services");
    return {ServicesKnown::kUnknown, {}};
  }
  return Judge(static_cast<uint64_t>(row.Int(1)), ServicesOfRow(row), listing);
}

bool WriteServices(const std::string& folder, const ListingRecord& listing,
                   const ListingServices& services) {
  if (!ValidServices(services)) return false;
  const Opened opened = Open(folder, !services.Empty());
  if (opened == Opened::kMissing) return true;  // nothing stored, nothing to remove
  if (opened == Opened::kFailed) return false;
  const auto tie = static_cast<int64_t>(ListingTie(listing));
  // Inside a batch a savepoint stands for the transaction, so that one failed listing takes
  // back only its own rows.
  if (!Exec(Svc.in_batch ? "SAVEPOINT one_listing" : "BEGIN IMMEDIATE")) {
    ReportDb("saving the services");
    return false;
  }
  bool ok = true;
  {
    // The check history of another listing in this slot goes with it.
    Statement checks("DELETE FROM service_check WHERE record = ? AND tie <> ?");
    ok = checks.ok();
    if (ok) {
      checks.Bind(1, listing.RecordNumber);
      checks.Bind(2, tie);
      ok = checks.Step() == SQLITE_DONE;
    }
  }
  if (ok && services.Empty()) {
    Statement remove("DELETE FROM listing_service WHERE record = ?");
    ok = remove.ok();
    if (ok) {
      remove.Bind(1, listing.RecordNumber);
      ok = remove.Step() == SQLITE_DONE;
    }
  } else if (ok) {
    Statement put((std::string("INSERT OR REPLACE INTO listing_service (") + kColumns +
                   ", saved_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, strftime('%s', 'now'))")
                      .c_str());
    ok = put.ok();
    if (ok) {
      put.Bind(1, listing.RecordNumber);
      put.Bind(2, tie);
      put.Bind(3, services.telnet_host);
      put.Bind(4, services.telnet_port);
      put.Bind(5, services.ssh_host);
      put.Bind(6, services.ssh_port);
      put.Bind(7, services.rlogin_host);
      put.Bind(8, services.rlogin_port);
      put.Bind(9, services.web);
      put.Bind(10, services.email);
      ok = put.Step() == SQLITE_DONE;
    }
  }
  if (Svc.in_batch) {
    if (ok && Exec("RELEASE one_listing")) return true;
    ReportDb("saving the services");
    Exec("ROLLBACK TO one_listing");
    Exec("RELEASE one_listing");
    return false;
  }
  if (!ok || !Exec("COMMIT")) {
    ReportDb("saving the services");
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

ServicesBatch::ServicesBatch(const std::string& folder) {
  if (Open(folder, true) != Opened::kOpen) return;
  if (!Exec("BEGIN IMMEDIATE")) {
    ReportDb("saving the services");
    return;
  }
  Svc.in_batch = true;
}

ServicesBatch::~ServicesBatch() {
  if (!Svc.in_batch) return;
  Svc.in_batch = false;
  if (!Exec("COMMIT")) {
    ReportDb("saving the services");
    Exec("ROLLBACK");
  }
}

void ForgetServices(const std::string& folder, int16_t record) {
  if (Open(folder, false) != Opened::kOpen) return;
  if (!Exec("BEGIN IMMEDIATE")) {
    ReportDb("forgetting the services");
    return;
  }
  bool ok = true;
  for (const char* sql : {"DELETE FROM listing_service WHERE record = ?",
                          "DELETE FROM service_check WHERE record = ?"}) {
    Statement remove(sql);
    ok = ok && remove.ok();
    if (!ok) break;
    remove.Bind(1, record);
    ok = remove.Step() == SQLITE_DONE;
  }
  if (!ok || !Exec("COMMIT")) {
    ReportDb("forgetting the services");
    Exec("ROLLBACK");
  }
}

ServicesRead AllServices::For(const ListingRecord& listing) const {
  if (!readable) return {ServicesKnown::kUnknown, {}};
  const auto found = std::lower_bound(
      rows.begin(), rows.end(), listing.RecordNumber,
      [](const StoredServices& row, int16_t record) { return row.record < record; });
  if (found == rows.end() || found->record != listing.RecordNumber) {
    return {ServicesKnown::kNone, {}};
  }
  return Judge(found->tie, found->services, listing);
}

namespace {

// The page cache of a whole-store read, in KiB: such a read passes each page once, and a cache
// the size of the store would only keep it all in the door's memory.
constexpr int kBulkReadCacheKib = 256;

// The connection's page cache held at kBulkReadCacheKib for the life of a bulk read, and put back
// to the size it had after it (shrinking it lets go of the pages the read left in it).
class BulkReadCache {
 public:
  BulkReadCache() {
    Statement size("PRAGMA cache_size");
    if (size.ok() && size.Step() == SQLITE_ROW) before_ = size.Int(0);
    Exec(("PRAGMA cache_size = -" + std::to_string(kBulkReadCacheKib)).c_str());
  }
  BulkReadCache(const BulkReadCache&) = delete;
  BulkReadCache& operator=(const BulkReadCache&) = delete;
  ~BulkReadCache() { Exec(("PRAGMA cache_size = " + std::to_string(before_)).c_str()); }

 private:
  int64_t before_ = -2000;  // SQLite's own default
};

// The rows of listing_service for records 1 to 32767 that meet `condition` (SQL, which may use
// the parameter ?1 for `text`), in record order.
AllServices ReadRows(const std::string& folder, const char* condition, std::string_view text) {
  AllServices all;
  const Opened opened = Open(folder, false);
  if (opened == Opened::kMissing) return all;
  all.readable = false;
  if (opened == Opened::kFailed) return all;
  const BulkReadCache cache;
  Statement rows((std::string("SELECT ") + kColumns +
                  " FROM listing_service WHERE record BETWEEN 1 AND 32767" + condition +
                  " ORDER BY record")
                     .c_str());
  if (!rows.ok()) {
    ReportDb("reading the services");
    return all;
  }
  rows.Bind(1, std::string(text));
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    all.rows.push_back({static_cast<int16_t>(rows.Int(0)), static_cast<uint64_t>(rows.Int(1)),
                        ServicesOfRow(rows)});
  }
  if (step != SQLITE_DONE) {
    ReportDb("reading the services");
    all.rows.clear();
    return all;
  }
  all.readable = true;
  return all;
}

}  // namespace

// The service checker's findings.

std::string_view ProtocolName(CheckedProtocol protocol) {
  switch (protocol) {
    case CheckedProtocol::kTelnet:
      return "telnet";
    case CheckedProtocol::kSsh:
      return "ssh";
    case CheckedProtocol::kRlogin:
      return "rlogin";
    case CheckedProtocol::kWeb:
      return "web";
  }
  return "telnet";
}

std::optional<CheckedProtocol> ProtocolNamed(std::string_view name) {
  for (const auto protocol : {CheckedProtocol::kTelnet, CheckedProtocol::kSsh,
                              CheckedProtocol::kRlogin, CheckedProtocol::kWeb}) {
    if (ProtocolName(protocol) == name) return protocol;
  }
  return std::nullopt;
}

std::vector<ServiceAddress> AddressesOf(const ListingServices& services) {
  std::vector<ServiceAddress> addresses;
  if (!services.telnet_host.empty()) {
    addresses.push_back({CheckedProtocol::kTelnet, services.telnet_host, services.telnet_port});
  }
  if (!services.ssh_host.empty()) {
    addresses.push_back({CheckedProtocol::kSsh, services.ssh_host, services.ssh_port});
  }
  if (!services.rlogin_host.empty()) {
    addresses.push_back({CheckedProtocol::kRlogin, services.rlogin_host, services.rlogin_port});
  }
  if (!services.web.empty()) addresses.push_back({CheckedProtocol::kWeb, services.web, 0});
  return addresses;
}

ServiceCheck MergeCheck(const std::optional<ServiceCheck>& previous, ServiceCheck fresh) {
  const bool same_address = previous && previous->address == fresh.address;
  if (fresh.up) {
    fresh.reason.clear();
    fresh.failure_streak = 0;
    fresh.last_up = fresh.checked_at;
    fresh.down_since = 0;
  } else {
    fresh.failure_streak = same_address ? previous->failure_streak + 1 : 1;
    fresh.last_up = same_address ? previous->last_up : 0;
    fresh.down_since =
        same_address && previous->down_since != 0 ? previous->down_since : fresh.checked_at;
  }
  fresh.fingerprint_changed = false;
  if (same_address && !previous->ssh_fingerprint.empty()) {
    if (fresh.ssh_fingerprint.empty()) {
      fresh.ssh_fingerprint = previous->ssh_fingerprint;
      fresh.fingerprint_changed = previous->fingerprint_changed;
    } else {
      fresh.fingerprint_changed = fresh.ssh_fingerprint != previous->ssh_fingerprint;
    }
  }
  return fresh;
}

const ServiceCheck* FindCheck(const std::vector<ServiceCheck>& checks,
                              const ServiceAddress& address) {
  for (const ServiceCheck& check : checks) {
    if (check.address.protocol == address.protocol && check.address.port == address.port &&
        strcasecmp(check.address.host.c_str(), address.host.c_str()) == 0) {
      return &check;
    }
  }
  return nullptr;
}

namespace {

constexpr const char* kCheckColumns =
    "record, tie, protocol, host, port, checked_at, up, reason, connect_ms, answer_screen, "
    "software, ssh_fingerprint, fingerprint_changed, failure_streak, last_up, down_since";
// The same columns with every answer screen read as empty.
constexpr const char* kCheckColumnsWithoutScreens =
    "record, tie, protocol, host, port, checked_at, up, reason, connect_ms, '', "
    "software, ssh_fingerprint, fingerprint_changed, failure_streak, last_up, down_since";

std::optional<StoredCheck> CheckOfRow(const Statement& row) {
  const auto protocol = ProtocolNamed(row.Text(2));
  if (!protocol) return std::nullopt;
  StoredCheck stored;
  stored.record = static_cast<int16_t>(row.Int(0));
  stored.tie = static_cast<uint64_t>(row.Int(1));
  ServiceCheck& c = stored.check;
  c.address = {*protocol, row.Text(3), static_cast<int>(std::clamp<int64_t>(row.Int(4), 0, 65535))};
  c.checked_at = row.Int(5);
  c.up = row.Int(6) != 0;
  c.reason = row.Text(7);
  c.connect_ms = row.Int(8);
  c.answer_screen = row.Text(9);
  if (c.answer_screen.size() > kAnswerScreenCap) c.answer_screen.resize(kAnswerScreenCap);
  c.software = row.Text(10);
  c.ssh_fingerprint = row.Text(11);
  c.fingerprint_changed = row.Int(12) != 0;
  c.failure_streak = static_cast<int>(std::clamp<int64_t>(row.Int(13), 0, 1 << 30));
  c.last_up = row.Int(14);
  c.down_since = row.Int(15);
  return stored;
}

// Runs a query of findings, handing each to `take`; false when the store could not say.
template <typename Take>
bool QueryChecks(const std::string& sql, int64_t record, Take take) {
  Statement rows(sql.c_str());
  if (!rows.ok()) {
    ReportDb("reading the checks");
    return false;
  }
  if (record != 0) rows.Bind(1, record);
  int step;
  while ((step = rows.Step()) == SQLITE_ROW) {
    if (auto stored = CheckOfRow(rows)) take(std::move(*stored));
  }
  if (step != SQLITE_DONE) {
    ReportDb("reading the checks");
    return false;
  }
  return true;
}

// Whether the services saved for `record` under `tie` still name `address`.
bool StillListed(int16_t record, uint64_t tie, const ServiceAddress& address) {
  Statement row(
      (std::string("SELECT ") + kColumns + " FROM listing_service WHERE record = ?").c_str());
  if (!row.ok()) return false;
  row.Bind(1, record);
  if (row.Step() != SQLITE_ROW || static_cast<uint64_t>(row.Int(1)) != tie) return false;
  const auto addresses = AddressesOf(ServicesOfRow(row));
  return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
}

}  // namespace

std::vector<ServiceCheck> ReadServiceChecks(const std::string& folder,
                                            const ListingRecord& listing) {
  std::vector<ServiceCheck> checks;
  if (Open(folder, false) != Opened::kOpen) return checks;
  const uint64_t tie = ListingTie(listing);
  QueryChecks(std::string("SELECT ") + kCheckColumns + " FROM service_check WHERE record = ?",
              listing.RecordNumber, [&](StoredCheck stored) {
                if (stored.tie == tie) checks.push_back(std::move(stored.check));
              });
  return checks;
}

std::vector<ServiceCheck> AllServiceChecks::For(const ListingRecord& listing) const {
  std::vector<ServiceCheck> checks;
  const uint64_t tie = ListingTie(listing);
  auto found =
      std::lower_bound(rows.begin(), rows.end(), listing.RecordNumber,
                       [](const StoredCheck& row, int16_t record) { return row.record < record; });
  for (; found != rows.end() && found->record == listing.RecordNumber; ++found) {
    if (found->tie == tie) checks.push_back(found->check);
  }
  return checks;
}

AllServiceChecks ReadAllServiceChecks(const std::string& folder, AnswerScreens screens) {
  AllServiceChecks all;
  const Opened opened = Open(folder, false);
  if (opened == Opened::kMissing) return all;
  const char* columns =
      screens == AnswerScreens::kRead ? kCheckColumns : kCheckColumnsWithoutScreens;
  all.readable = opened == Opened::kOpen &&
                 QueryChecks(std::string("SELECT ") + columns +
                                 " FROM service_check WHERE record BETWEEN 1 AND 32767"
                                 " ORDER BY record",
                             0, [&](StoredCheck stored) { all.rows.push_back(std::move(stored)); });
  if (!all.readable) all.rows.clear();
  return all;
}

bool WriteServiceChecks(const std::string& folder, const std::vector<StoredCheck>& checks) {
  if (Open(folder, false) != Opened::kOpen) return checks.empty();
  if (!Exec("BEGIN IMMEDIATE")) {
    ReportDb("saving the checks");
    return false;
  }
  bool ok = true;
  for (const StoredCheck& stored : checks) {
    const ServiceCheck& c = stored.check;
    if (!StillListed(stored.record, stored.tie, c.address)) continue;
    Statement put((std::string("INSERT OR REPLACE INTO service_check (") + kCheckColumns +
                   ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .c_str());
    ok = put.ok();
    if (!ok) break;
    put.Bind(1, stored.record);
    put.Bind(2, static_cast<int64_t>(stored.tie));
    put.Bind(3, std::string(ProtocolName(c.address.protocol)));
    put.Bind(4, c.address.host);
    put.Bind(5, c.address.port);
    put.Bind(6, c.checked_at);
    put.Bind(7, c.up ? 1 : 0);
    put.Bind(8, c.reason);
    put.Bind(9, c.connect_ms);
    put.BindBlob(10, c.answer_screen.substr(0, kAnswerScreenCap));
    put.Bind(11, c.software);
    put.Bind(12, c.ssh_fingerprint);
    put.Bind(13, c.fingerprint_changed ? 1 : 0);
    put.Bind(14, c.failure_streak);
    put.Bind(15, c.last_up);
    put.Bind(16, c.down_since);
    ok = put.Step() == SQLITE_DONE;
    if (!ok) break;
  }
  if (!ok || !Exec("COMMIT")) {
    ReportDb("saving the checks");
    Exec("ROLLBACK");
    return false;
  }
  return true;
}

AllServices ReadAllServices(const std::string& folder) { return ReadRows(folder, "", ""); }

AllServices ReadServicesWithHost(const std::string& folder, std::string_view upper) {
  return ReadRows(folder, " AND host_contains(?1, telnet_host, ssh_host, rlogin_host)", upper);
}

void ResetServicesStore() {
  Close();
  Svc.reported = false;
}

void TestKillPoint(const char* step) {
  const char* wanted = std::getenv("BOARDKEEP_TEST_KILL_AT");
  if (wanted != nullptr && std::strcmp(wanted, step) == 0) std::raise(SIGKILL);
}

}  // namespace bk
