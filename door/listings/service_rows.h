// A listing's Internet services on the door's screens: the card's rows, the entry form's row and
// its change, the add's questions, and the boards as a dialing directory takes them. All of it is
// shown only while BoardKeep.ini's [internet] rows is on; off, every screen is the door's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/data/listing_record.h"
#include "door/data/listing_services.h"
#include "door/listings/service_states.h"
#include "tools/directory/board_directory.h"

namespace bk {

// The sysop's switch for every Internet row of the form, the card, the search and the download.
bool InternetRowsOn();

// "host:port", with an IPv6 literal in brackets.
std::string HostPortText(std::string_view host, int port);

// One of the card's service lines: its 15-character label (a comma in it is drawn in white, as
// the card's "City, State" label is) and its value, cut to fit the line, then the state of the
// line's service when the card shows the checker's findings.
struct ServiceLine {
  std::string label;
  std::string value;
  std::string state;  // "" when the line shows none
  ServiceState state_kind = ServiceState::kUnchecked;
};
// The blanks between a line's value and its state.
inline constexpr std::string_view kStateGap = "  ";
// The card's service lines. The ways in (telnet, SSH, rlogin, each only when the listing has
// it) come first on the card, the web address and the e-mail after "System Support". Compact:
// the ways share one line (naming their host once when they have one), and so do the web
// address and the e-mail. With `checks` (the listing's findings) each service's line ends with
// its state; on the shared line of the ways a checked way's address is followed by "up" or
// "down". A value too wide for its line (with its state) is cut short, ending in "...".
std::vector<ServiceLine> WayLines(const ListingServices& services, bool compact,
                                  const std::vector<ServiceCheck>* checks = nullptr);
std::vector<ServiceLine> ContactLines(const ListingServices& services, bool compact,
                                      const std::vector<ServiceCheck>* checks = nullptr);
// The listing has a telephone number: a digit in its area code, exchange or last four, or in
// the number as shown (a number from a directory file that is kept only as it was given).
bool HasPhoneNumber(const ListingRecord& listing);
// The widest value a card line holds: label and ": " take 17 columns, and the last column is
// kept free so that no line wraps on its own.
constexpr size_t kCardValueWidth = 62;

// The form row's value: the names of the services the listing has, or "None!".
std::string ServicesSummary(const ListingServices& services);
// The form's change behind its services row: the five services with their values, the choice of
// one, and its questions.
void ChangeServices(ListingServices& services);
// The add's questions, after the comments: each host (Enter leaves that service out) with its
// port, then the web address and the sysop's e-mail.
void AskAllServices(ListingServices& services);

// A listing and its services as a dialing directory lists it: UTF-8 texts, the location from the
// city and state.
DirectoryBoard DirectoryBoardFor(const ListingRecord& listing, const ListingServices& services);

}  // namespace bk
