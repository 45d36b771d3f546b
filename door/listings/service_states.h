// What the service checker found, as the door shows it: each service's state in a word and a
// date on the card, the answer screen a caller may preview, and the boards down so long that
// browse and the searches leave them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/listing_services.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"

namespace bk {

enum class ServiceState { kUp, kDown, kUnchecked };

struct StateWords {
  ServiceState state = ServiceState::kUnchecked;
  std::string text;  // "up, checked 12/26/26", "down since 12/01/26", "not checked"
};

// MM/DD/YY of the local date at `seconds` since the epoch.
std::string ShortDate(int64_t seconds);

// The state of the service at `address` from `checks` (a listing's findings): a finding made
// for another address than this one says nothing about it.
StateWords StateOf(const std::vector<ServiceCheck>& checks, const struct ServiceAddress& address);

// The finding whose answer screen the preview shows: the first telnet or rlogin service, in the
// card's order, found up with a screen kept. nullptr when there is none.
const ServiceCheck* PreviewCheck(const ListingServices& services,
                                 const std::vector<ServiceCheck>& checks);

// True when every way in the listing names (telnet, SSH, rlogin; the web does not count) was
// found down, each outage begun more than `days` days before `now`. A listing without a way in,
// or with one up or never checked, is never down too long; `days` 0 hides nothing.
bool DownTooLong(const ListingServices& services, const std::vector<ServiceCheck>& checks,
                 int64_t now, int days);

// The listings a whole-list scan leaves out, from one read of the services and one of the
// findings, made when the scan begins. Reads nothing when hiding is off (BoardKeep.ini's
// [check] hide_down_days 0, or the Internet rows off).
class DownBoards {
 public:
  static DownBoards Read(const std::string& folder);
  // False when nothing can be hidden (hiding is off, or no board was ever checked).
  bool Active() const { return days_ > 0 && !checks_.rows.empty(); }
  // `listing` is the one at its RecordNumber.
  bool Hidden(const ListingRecord& listing) const;

 private:
  int days_ = 0;
  int64_t now_ = 0;
  AllServices services_;
  AllServiceChecks checks_;
};

}  // namespace bk
