// A tool of the end-to-end tests: writes listings' services and the service checker's findings
// into a folder's BrdKeep.Svc through the store's own calls, so that a test can show the door
// boards in any state without running the checker. It reads lines from standard input:
//
//   services RECORD telnet=HOST:PORT ssh=HOST:PORT rlogin=HOST:PORT web=ADDRESS
//   check RECORD PROTOCOL HOST PORT up|down CHECKED_AT DOWN_SINCE [SCREEN_IN_HEX]
//
// Times are seconds since the epoch. Every line's record must be in BrdKeep.Dat already. Exit
// code 0 when everything was stored, 1 otherwise.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "door/data/listing_db.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"

namespace {

bool SplitHostPort(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  port = std::stoi(text.substr(colon + 1));
  return true;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

bk::ListingRecord RecordAt(const std::string& folder, int record) {
  bk::ListingRecord listing;
  bk::ReadListing(folder, static_cast<int16_t>(record), listing);
  listing.RecordNumber = static_cast<int16_t>(record);
  return listing;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  bk::ListingFileLock lock(folder);
  std::vector<bk::StoredCheck> checks;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    int record = 0;
    if (!(in >> kind >> record)) continue;
    const bk::ListingRecord listing = RecordAt(folder, record);
    if (kind == "services") {
      bk::ListingServices services;
      std::string item;
      while (in >> item) {
        const size_t eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = item.substr(eq + 1);
        if (key == "telnet") SplitHostPort(value, services.telnet_host, services.telnet_port);
        if (key == "ssh") SplitHostPort(value, services.ssh_host, services.ssh_port);
        if (key == "rlogin") SplitHostPort(value, services.rlogin_host, services.rlogin_port);
        if (key == "web") services.web = value;
      }
      if (!bk::WriteServices(folder, listing, services)) {
        std::fprintf(stderr, "services of record %d were not stored\n", record);
        return 1;
      }
    } else if (kind == "check") {
      std::string protocol, state, screen;
      bk::ServiceCheck check;
      in >> protocol >> check.address.host >> check.address.port >> state >> check.checked_at >>
          check.down_since >> screen;
      check.address.protocol = bk::ProtocolNamed(protocol).value_or(bk::CheckedProtocol::kTelnet);
      check.up = state == "up";
      if (check.up) check.last_up = check.checked_at;
      if (!check.up) check.reason = "refused";
      check.answer_screen = FromHex(screen);
      checks.push_back({listing.RecordNumber, bk::ListingTie(listing), check});
    }
  }
  if (!bk::WriteServiceChecks(folder, checks)) {
    std::fprintf(stderr, "the findings were not stored\n");
    return 1;
  }
  return 0;
}
