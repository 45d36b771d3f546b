// What the service checker found, as the door shows it.
#include "door/listings/service_states.h"

#include <cstdio>
#include <string>
#include <vector>

#include "door/data/settings.h"
#include "platform/calendar.h"

namespace bk {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

bool IsWayIn(CheckedProtocol protocol) { return protocol != CheckedProtocol::kWeb; }

}  // namespace

std::string ShortDate(int64_t seconds) {
  // The remainders hold each number to two digits, so 2026 prints as 26.
  const CalendarDate date = LocalDateOf(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return text;
}

StateWords StateOf(const std::vector<ServiceCheck>& checks, const struct ServiceAddress& address) {
  const ServiceCheck* check = FindCheck(checks, address);
  if (check == nullptr) return {ServiceState::kUnchecked, "not checked"};
  if (check->up) return {ServiceState::kUp, "up, checked " + ShortDate(check->checked_at)};
  // When the finding has no start of the outage (0), the time of the check stands in for it.
  // DownTooLong and DownBoards::Read use the same rule, and the three must agree.
  const int64_t since = check->down_since != 0 ? check->down_since : check->checked_at;
  return {ServiceState::kDown, "down since " + ShortDate(since)};
}

const ServiceCheck* PreviewCheck(const ListingServices& services,
                                 const std::vector<ServiceCheck>& checks) {
  for (const struct ServiceAddress& address : AddressesOf(services)) {
    if (address.protocol != CheckedProtocol::kTelnet &&
        address.protocol != CheckedProtocol::kRlogin) {
      continue;
    }
    const ServiceCheck* check = FindCheck(checks, address);
    // A service that is up but has no screen kept is passed over, and the search goes on to the
    // next address.
    if (check != nullptr && check->up && !check->answer_screen.empty()) return check;
  }
  return nullptr;
}

bool DownTooLong(const ListingServices& services, const std::vector<ServiceCheck>& checks,
                 int64_t now, int days) {
  if (days <= 0) return false;
  bool any_way = false;
  for (const struct ServiceAddress& address : AddressesOf(services)) {
    if (!IsWayIn(address.protocol)) continue;
    any_way = true;
    const ServiceCheck* check = FindCheck(checks, address);
    // One way that is up or has no finding settles it for the whole listing, whatever the others
    // show.
    if (check == nullptr || check->up) return false;
    const int64_t since = check->down_since != 0 ? check->down_since : check->checked_at;
    // The limit itself is not yet too long: with 7 days an outage of 604800 seconds keeps the
    // board listed, and one second more counts.
    if (now - since <= days * kSecondsPerDay) return false;
  }
  // Still false when no way in was met, so a listing with only a web site is not hidden.
  return any_way;
}

DownBoards DownBoards::Read(const std::string& folder) {
  DownBoards down;
  // Returning here leaves days_ at 0, which makes Active false and Hidden answer no for every
  // listing.
  if (!Settings().internet_rows || Settings().check_hide_down_days <= 0) return down;
  down.days_ = Settings().check_hide_down_days;
  // Taken once, so the filter below and each later call of Hidden measure against the same moment.
  down.now_ = SecondsSinceEpoch();
  // Only the findings of outages that long can hide a board; when there are none, the scan
  // reads nothing more.
  down.checks_ = ReadAllServiceChecks(folder, AnswerScreens::kLeftOut);
  // Dropping these rows changes no answer, because DownTooLong treats a missing finding just like
  // one that is up or too recent: the board stays.
  std::erase_if(down.checks_.rows, [&down](const StoredCheck& row) {
    const ServiceCheck& check = row.check;
    const int64_t since = check.down_since != 0 ? check.down_since : check.checked_at;
    return check.up || down.now_ - since <= down.days_ * kSecondsPerDay;
  });
  // Active tests the same rows, so Hidden does not consult services_ when this read was skipped.
  if (!down.checks_.rows.empty()) down.services_ = ReadAllServices(folder);
  return down;
}

bool DownBoards::Hidden(const ListingRecord& listing) const {
  if (!Active()) return false;
  const ServicesRead read = services_.For(listing);
  // A listing whose services are not known stays in the list.
  if (read.known != ServicesKnown::kKnown) return false;
  return DownTooLong(read.services, checks_.For(listing), now_, days_);
}

}  // namespace bk
