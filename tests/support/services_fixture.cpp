// services_fixture FOLDER: saves the services and the checker's findings that a JSON object on
// standard input gives for the listings of FOLDER/BrdKeep.Dat, through the store's own writes and
// under the list's lock, as the door and the checker save them. For the end-to-end tests:
//
//   {"services": [{"record": 5, "telnet": ["127.0.0.1", 2323], "ssh": [...], "rlogin": [...],
//                  "web": "http://...", "email": "..."}],
//    "checks": [{"record": 5, "protocol": "telnet", "host": "127.0.0.1", "port": 2323,
//                "checked_at": 1798257600, "up": true, ...every other field of ServiceCheck,
//                "answer_screen_hex": "1b5b..." for a screen's bytes that are no UTF-8}]}
//
// Exit code 0 when the store holds it all, 1 otherwise, with a line on standard error.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "door/data/listing_db.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"
#include "door/runtime/environment.h"
#include "tools/common/tool_console.h"
#include "tools/export/web_export.h"

namespace {

using nlohmann::json;

int Fail(const std::string& why) {
  std::fprintf(stderr, "services_fixture: %s\n", why.c_str());
  return 1;
}

bk::ListingServices ServicesOf(const json& entry) {
  bk::ListingServices s;
  const auto host_port = [&](const char* key, std::string& host, int& port) {
    if (!entry.contains(key)) return;
    host = entry[key].at(0).get<std::string>();
    port = entry[key].at(1).get<int>();
  };
  host_port("telnet", s.telnet_host, s.telnet_port);
  host_port("ssh", s.ssh_host, s.ssh_port);
  host_port("rlogin", s.rlogin_host, s.rlogin_port);
  s.web = entry.value("web", "");
  s.email = entry.value("email", "");
  return s;
}

bk::ServiceCheck CheckOf(const json& entry) {
  bk::ServiceCheck c;
  const auto protocol = bk::ProtocolNamed(entry.at("protocol").get<std::string>());
  if (!protocol) throw std::invalid_argument("unknown protocol " + entry["protocol"].dump());
  c.address = {*protocol, entry.at("host").get<std::string>(), entry.value("port", 0)};
  c.checked_at = entry.at("checked_at").get<int64_t>();
  c.up = entry.at("up").get<bool>();
  c.reason = entry.value("reason", "");
  c.connect_ms = entry.value("connect_ms", int64_t{-1});
  c.answer_screen = entry.value("answer_screen", "");
  // Bytes that are no UTF-8 (a board's CP437 screen) come as hexadecimal.
  const std::string hex = entry.value("answer_screen_hex", "");
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    c.answer_screen += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  c.software = entry.value("software", "");
  c.ssh_fingerprint = entry.value("fingerprint", "");
  c.fingerprint_changed = entry.value("fingerprint_changed", false);
  c.failure_streak = entry.value("failure_streak", 0);
  c.last_up = entry.value("last_up", int64_t{0});
  c.down_since = entry.value("down_since", int64_t{0});
  return c;
}

int Run(int argc, char** argv) {
  if (argc != 2) return Fail("usage: services_fixture FOLDER < fixture.json");
  const std::string folder = argv[1];
  json fixture;
  try {
    fixture = json::parse(std::string(std::istreambuf_iterator<char>(std::cin), {}));
  } catch (const json::exception& e) {
    return Fail(std::string("the fixture is no JSON: ") + e.what());
  }
  int code = 0;
  const int ended = bk::RunTool([&] {
    bk::Env.working_folder = folder;
    std::map<int, bk::ListingRecord> listings;
    for (const bk::ListingRecord& r : bk::ReadLiveListings()) listings[r.RecordNumber] = r;
    const auto listing = [&](const json& entry) -> const bk::ListingRecord& {
      const int record = entry.at("record").get<int>();
      const auto found = listings.find(record);
      if (found == listings.end()) {
        throw std::invalid_argument("no live listing " + std::to_string(record));
      }
      return found->second;
    };
    try {
      bk::ListingFileLock lock(folder);
      {
        bk::ServicesBatch batch(folder);
        for (const json& entry : fixture.value("services", json::array())) {
          if (!bk::WriteServices(folder, listing(entry), ServicesOf(entry))) {
            code = Fail("the services of listing " + entry["record"].dump() + " were not saved");
            return;
          }
        }
      }
      std::vector<bk::StoredCheck> checks;
      for (const json& entry : fixture.value("checks", json::array())) {
        const bk::ListingRecord& r = listing(entry);
        checks.push_back({r.RecordNumber, bk::ListingTie(r), CheckOf(entry)});
      }
      if (!checks.empty() && !bk::WriteServiceChecks(folder, checks)) {
        code = Fail("the findings were not saved");
      }
    } catch (const std::exception& e) {
      code = Fail(e.what());
    }
  });
  // Closed, the store holds all in its one file (its write-ahead log checkpointed), so that a
  // test may copy it.
  bk::ResetServicesStore();
  return ended != 0 ? ended : code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("an unknown error");
  }
}
