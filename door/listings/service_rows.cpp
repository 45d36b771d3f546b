// A listing's Internet services on the door's screens.
#include "door/listings/service_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/service_checks.h"
#include "door/data/settings.h"
#include "door/listings/entry_form.h"
#include "door/runtime/charset.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"

namespace bk {
namespace {

// The three dots count towards the width of a cut value, so both cutting helpers below subtract
// their length before taking the substring.
constexpr std::string_view kEllipsis = "...";

// A 70-character value at the default width of 62 keeps its first 59 characters and gains the
// three dots. A width of 3 or less leaves nothing of the text but the dots.
std::string FitValue(std::string text, size_t width = kCardValueWidth) {
  if (text.size() <= width) return text;
  return text.substr(0, width > kEllipsis.size() ? width - kEllipsis.size() : 0) +
         std::string(kEllipsis);
}

// An IPv6 literal in brackets, as HostPortText writes it.
std::string WithBrackets(const std::string& host) {
  // A colon marks an IPv6 literal, as host names here carry their port separately. "::1" becomes
  // "[::1]", while a host that already begins with a bracket stays as it is.
  const bool v6 = host.find(':') != std::string::npos && !host.starts_with('[');
  return v6 ? "[" + host + "]" : host;
}

// `host` cut to `width` columns, its end replaced by "...".
std::string ShortenedHost(const std::string& host, size_t width) {
  if (host.size() <= width) return host;
  return host.substr(0, width > kEllipsis.size() ? width - kEllipsis.size() : 0) +
         std::string(kEllipsis);
}

// "host:port" in at most `width` columns: a host too long is cut, the port kept.
std::string ShortenedAddress(const std::string& host, int port, size_t width) {
  std::string full = HostPortText(host, port);
  if (full.size() <= width) return full;
  // Taking this from the full text covers brackets too, without testing for IPv6 again. A
  // 70-character name with port 2323 has 5 characters around it, so at width 62 the host gets 57:
  // 54 of its own and the dots.
  const size_t around = full.size() - host.size();  // the port, its colon, any brackets
  return HostPortText(ShortenedHost(host, width > around ? width - around : 0), port);
}

ServiceLine LineWithoutState(std::string label, std::string value) {
  return {std::move(label), std::move(value), "", ServiceState::kUnchecked};
}

// The one word of a checked way's state on the shared line of the ways.
std::string_view StateWord(ServiceState state) {
  // Anything that is not up reads "down", kUnchecked included, so callers must rule out kUnchecked
  // before they ask for the word.
  return state == ServiceState::kUp ? "up" : "down";
}

// A way in: its name on the card and in the form, the keys and labels of its questions.
struct Way {
  char key;
  std::string_view name;        // "Telnet"
  std::string_view card_label;  // 15 characters
  std::string_view form_label;  // 9 characters, the form's list of the services
  std::string_view scheme;      // the word before the address on the shared line
  // Pointers to members let one routine read or write the host and port of whichever way it is
  // handed, through services.*way.host and services.*way.port.
  std::string ListingServices::*host;
  int ListingServices::*port;
  int default_port;
};

// The order here is the order on the card, in the form and in the questions. kCheckedWays,
// kHostLabels, kPortLabels and kProtocols are matched to it by index, so a way added or moved here
// must be added or moved in each of them.
constexpr Way kWays[] = {
    {'T', "Telnet", "Telnet         ", "Telnet   ", "telnet", &ListingServices::telnet_host,
     &ListingServices::telnet_port, kDefaultTelnetPort},
    {'S', "SSH", "SSH            ", "SSH      ", "ssh", &ListingServices::ssh_host,
     &ListingServices::ssh_port, kDefaultSshPort},
    {'R', "RLogin", "RLogin         ", "RLogin   ", "rlogin", &ListingServices::rlogin_host,
     &ListingServices::rlogin_port, kDefaultRloginPort},
};

// The protocol of each of kWays, as the checker's findings name it.
constexpr CheckedProtocol kCheckedWays[] = {CheckedProtocol::kTelnet, CheckedProtocol::kSsh,
                                            CheckedProtocol::kRlogin};
// This compares the lengths alone; that the entries stand in the same order has to be kept by
// hand.
static_assert(std::size(kCheckedWays) == std::size(kWays));

void WriteProblem(std::string_view problem) {
  SetLightRed();
  DoorWriteLn(problem);
}

// Asks until the entry is empty (false) or passes `problem_of` (true, in `value`).
bool AskChecked(std::string_view label, std::string& value,
                std::string_view (*problem_of)(std::string_view)) {
  // `value` is written only once an entry has passed, so a rejected or empty entry leaves the
  // caller's string untouched. An empty result from `problem_of` means the entry is accepted;
  // other results are shown and the question is asked again.
  for (;;) {
    std::string text;
    WriteLabel({{Ink::kField, label}});
    UseUserInputColor();
    ReadLine(text, 60);
    if (text.empty()) return false;
    const std::string_view problem = problem_of(text);
    if (problem.empty()) {
      value = text;
      return true;
    }
    WriteProblem(problem);
  }
}

// The number prompt for a port, `shown` in brackets and taken on an empty entry.
int AskPort(std::string_view label, int shown) {
  const std::string shown_text = IntToText(shown);
  for (;;) {
    std::string text;
    WriteLabel(
        {{Ink::kField, label}, {Ink::kWhite, "["}, {Ink::kInput, shown_text}, {Ink::kWhite, "] "}});
    UseUserInputColor();
    ReadDigits(text, 5);
    if (text.empty()) return shown;
    const std::optional<int32_t> port = ParseWholeNumber(text);
    const std::string_view problem = PortProblem(port.value_or(0));
    if (port && problem.empty()) return *port;
    WriteProblem(problem.empty() ? PortProblem(0) : problem);
  }
}

// One way's host and port; an empty host leaves the way out, its port back at the default.
void AskWay(const Way& way, ListingServices& services, std::string_view host_label,
            std::string_view port_label) {
  std::string& host = services.*way.host;
  int& port = services.*way.port;
  // This must be read before the host is replaced: afterwards the host is no longer empty, and a
  // way that was absent would offer its leftover port instead of the default. A way stored at port
  // 2323 offers [2323].
  const int shown = host.empty() ? way.default_port : port;
  std::string typed;
  // An empty entry does not mean "keep it as it is": it removes a host that was there before.
  if (!AskChecked(host_label, typed, HostProblem)) {
    host.clear();
    port = way.default_port;
    return;
  }
  host = typed;
  port = AskPort(port_label, shown);
}

// The field is overwritten either way: a passing entry replaces it, and an empty one erases what
// was stored.
void AskContact(std::string_view label, std::string& field,
                std::string_view (*problem_of)(std::string_view)) {
  std::string typed;
  field = AskChecked(label, typed, problem_of) ? typed : std::string();
}

}  // namespace

bool InternetRowsOn() { return Settings().internet_rows; }

// The brackets keep the literal's own colons apart from the one before the port: "::1" with port
// 23 gives "[::1]:23".
std::string HostPortText(std::string_view host, int port) {
  const bool v6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + IntToText(port);
}

// Works in two passes: it first gathers the ways that have a host, with their states, and then
// lays them out on one shared line or on a line each. The number of ways gathered decides the
// layout, so it has to be known first.
std::vector<ServiceLine> WayLines(const ListingServices& services, bool compact,
                                  const std::vector<ServiceCheck>* checks) {
  struct Shown {
    const Way* way;
    std::string host;  // printable
    StateWords state;
  };
  std::vector<Shown> shown;
  for (size_t i = 0; i < std::size(kWays); ++i) {
    const Way& way = kWays[i];
    const std::string& host = services.*way.host;
    if (host.empty()) continue;
    StateWords state;
    if (checks != nullptr) {
      // The lookup uses the host as stored, since findings are matched by address; the printable
      // form is for display only.
      state = StateOf(*checks, {kCheckedWays[i], host, services.*way.port});
    }
    shown.push_back({&way, PrintableText(host), state});
  }
  std::vector<ServiceLine> lines;
  // A single way takes the ordinary layout below even when compact, and so keeps its full state
  // with the date.
  if (compact && shown.size() > 1) {
    // The ways share the line: each way's port and word, and the hosts, cut as far as the line
    // needs. Ways on one host name it once: "bbs.example.org (telnet 23 up, ssh 2222)".
    bool one_host = true;
    for (const Shown& s : shown) one_host = one_host && s.host == shown.front().host;
    std::vector<std::string> tails;
    // `fixed` adds up the columns taken by everything except the host texts. For "bbs.example.org
    // (telnet 23 up, ssh 2222)" it is 3 + 12 + 10 = 25, and with the 15 of the host the line takes
    // 40.
    size_t fixed = one_host ? 3 : 0;  // " (" and ")"
    for (const Shown& s : shown) {
      std::string tail = (one_host ? " " : ":") + IntToText(services.*s.way->port);
      if (checks != nullptr && s.state.state != ServiceState::kUnchecked) {
        tail += " " + std::string(StateWord(s.state.state));
      }
      // The 1 is the blank between scheme and host when each way names its own, and the 2 is the
      // ", " before every way but the first. `tails` must therefore be tested before this tail is
      // added.
      fixed += s.way->scheme.size() + (one_host ? 0 : 1) + tail.size() + (tails.empty() ? 0 : 2);
      tails.push_back(tail);
    }
    size_t hosts = 0;
    for (const Shown& s : shown) hosts += s.host.size();
    // A shared host is printed once, so it is counted once.
    if (one_host) hosts = shown.front().host.size();
    const size_t room = kCardValueWidth > fixed ? kCardValueWidth - fixed : 0;
    // Different hosts get equal shares, rounded down. "telnet a:23, ssh b:22" has 19 fixed
    // columns, which leaves 43 and gives each host at most 21.
    const size_t each = one_host ? room : room / shown.size();
    // Hosts are cut only when states are shown and the line would be too wide, so that the ports
    // and the "up" or "down" words after them survive. Without states the hosts stay whole and the
    // line is cut at its end.
    const auto host_shown = [&](const std::string& host) {
      return WithBrackets(
          checks != nullptr && fixed + hosts > kCardValueWidth ? ShortenedHost(host, each) : host);
    };
    std::string joined;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (!joined.empty()) joined += ", ";
      joined += std::string(shown[i].way->scheme) +
                (one_host ? "" : " " + host_shown(shown[i].host)) + tails[i];
    }
    if (one_host) joined = host_shown(shown.front().host) + " (" + joined + ")";
    // The last cut is still needed: lines without states reach it at full length, and brackets
    // added after the hosts were shortened are not counted in `fixed`.
    lines.push_back(LineWithoutState("Internet       ", FitValue(joined)));
    return lines;
  }
  for (const Shown& s : shown) {
    const int port = services.*s.way->port;
    if (checks == nullptr) {
      lines.push_back(
          LineWithoutState(std::string(s.way->card_label), FitValue(HostPortText(s.host, port))));
      continue;
    }
    // "up, checked 12/26/26" takes 20 columns and the gap 2, which leaves 40 for the address. The
    // subtraction is unsigned, so a state text must stay within 60 characters.
    const size_t width = kCardValueWidth - kStateGap.size() - s.state.text.size();
    lines.push_back({std::string(s.way->card_label), ShortenedAddress(s.host, port, width),
                     s.state.text, s.state.state});
  }
  return lines;
}

std::vector<ServiceLine> ContactLines(const ListingServices& services, bool compact,
                                      const std::vector<ServiceCheck>* checks) {
  std::vector<ServiceLine> lines;
  const std::string web = PrintableText(services.web);
  const std::string email = PrintableText(services.email);
  StateWords web_state;
  // Only the web address is looked up, under port 0; the e-mail address never gets a state.
  if (checks != nullptr && !services.web.empty()) {
    web_state = StateOf(*checks, {CheckedProtocol::kWeb, services.web, 0});
  }
  if (compact && !web.empty() && !email.empty()) {
    // As on the shared line of the ways, a checked address is followed by its word alone.
    if (web_state.state != ServiceState::kUnchecked) {
      web_state.text = std::string(StateWord(web_state.state));
    } else {
      // On the shared line "not checked" is dropped, which also gives its columns back to the
      // addresses. A web address on its own line keeps those words.
      web_state.text.clear();
    }
    lines.push_back(LineWithoutState("Web, E-mail    ", web + ", " + email));
  } else {
    if (!web.empty()) lines.push_back(LineWithoutState("Web            ", web));
    if (!email.empty()) lines.push_back(LineWithoutState("E-mail         ", email));
  }
  for (ServiceLine& line : lines) {
    // The web address, when there is one, is always on the first line, shared or not. An e-mail
    // line of its own fails this test and is only cut to the full width.
    const bool has_web = !web.empty() && &line == &lines.front();
    if (checks == nullptr || !has_web) {
      line.value = FitValue(line.value);
      continue;
    }
    // The gap is charged only when a state follows it. With "up" the state takes 2 + 2 columns, so
    // the addresses get 58.
    const size_t state_width =
        web_state.text.empty() ? 0 : kStateGap.size() + web_state.text.size();
    line.value = FitValue(line.value, kCardValueWidth - state_width);
    line.state = web_state.text;
    line.state_kind = web_state.state;
  }
  return lines;
}

// One digit in one of the four fields is enough; fields holding only blanks, dashes or words do
// not count as a number.
bool HasPhoneNumber(const ListingRecord& listing) {
  for (const std::string* part :
       {&listing.AreaCode, &listing.Exchange, &listing.LastFour, &listing.PhoneText}) {
    for (char c : *part) {
      if (c >= '0' && c <= '9') return true;
    }
  }
  return false;
}

std::string ServicesSummary(const ListingServices& services) {
  std::string summary;
  // The comma goes in front of a name only when another is already there, so telnet and a web site
  // give "Telnet, Web" whatever is missing between them.
  const auto add = [&summary](bool has, std::string_view name) {
    if (!has) return;
    if (!summary.empty()) summary += ", ";
    summary += name;
  };
  for (const Way& way : kWays) add(!(services.*way.host).empty(), way.name);
  add(!services.web.empty(), "Web");
  add(!services.email.empty(), "E-mail");
  return summary.empty() ? "None!" : summary;
}

// The list is built first because it serves three times: for the rows on screen, for the keys
// GetChoice is given, and for the name echoed after the choice. The changes go straight into
// `services`.
void ChangeServices(ListingServices& services) {
  struct Item {
    char key;
    std::string_view label;
    std::string value;
  };
  std::vector<Item> items;
  for (const Way& way : kWays) {
    const std::string& host = services.*way.host;
    // A way without a host shows a blank value, so its leftover or default port does not look like
    // a service.
    items.push_back({way.key, way.form_label,
                     host.empty() ? std::string() : HostPortText(host, services.*way.port)});
  }
  items.push_back({'W', "Web Site ", services.web});
  items.push_back({'E', "E-mail   ", services.email});
  std::string keys;
  for (const Item& item : items) {
    keys += item.key;
    WritePieces({{Ink::kLetter, std::string_view(&item.key, 1)}});
    UseAccentColor();
    DoorWrite("> ");
    WriteLabel({{Ink::kField, item.label}});
    UseUserInputColor();
    DoorWriteLn(PrintableText(item.value));
  }
  WriteLabel({{Ink::kField, "Choose one to change "}});
  UseUserInputColor();
  const char key = GetChoice(keys);
  for (const Item& item : items) {
    if (item.key != key) continue;
    std::string_view name = item.label;
    // Removes the padding that lines up the list, and keeps blanks inside the name: "Web Site "
    // has 9 characters with its last letter at index 7, so 9 - 7 - 1 = 1 is dropped.
    name.remove_suffix(name.size() - name.find_last_not_of(' ') - 1);
    DoorWriteLn("Change " + std::string(name));
  }
  DoorNewLine();
  Delay(250);
  // The letters of the ways, W and E are all different, so at most one question set runs for a
  // key.
  for (const Way& way : kWays) {
    if (way.key != key) continue;
    AskWay(way, services, std::string(way.name) + " Host ", std::string(way.name) + " Port ");
  }
  if (key == 'W') AskContact("Web Site ", services.web, WebProblem);
  if (key == 'E') AskContact("E-mail ", services.email, EmailProblem);
}

void AskAllServices(ListingServices& services) {
  // Matched to kWays by index; the leading blanks line the questions up on the right.
  static constexpr std::string_view kHostLabels[] = {"      Telnet Host ", "         SSH Host ",
                                                     "      RLogin Host "};
  static constexpr std::string_view kPortLabels[] = {"      Telnet Port ", "         SSH Port ",
                                                     "      RLogin Port "};
  for (size_t i = 0; i < std::size(kWays); ++i) {
    AskWay(kWays[i], services, kHostLabels[i], kPortLabels[i]);
  }
  AskContact("         Web Site ", services.web, WebProblem);
  AskContact("     Sysop E-mail ", services.email, EmailProblem);
}

DirectoryBoard DirectoryBoardFor(const ListingRecord& listing, const ListingServices& services) {
  // Trims blanks at both ends while the text is still one byte per character, and converts to
  // UTF-8 last. A field of blanks alone becomes an empty string, which the location below relies
  // on.
  const auto utf8 = [](std::string_view text) {
    std::string printable = PrintableText(text);
    const size_t end = printable.find_last_not_of(' ');
    printable.resize(end == std::string::npos ? 0 : end + 1);
    const size_t start = printable.find_first_not_of(' ');
    return Cp437TextAsUtf8(start == std::string::npos ? "" : printable.substr(start));
  };
  DirectoryBoard board;
  board.name = utf8(listing.BoardName);
  board.sysop = utf8(listing.SysopName);
  const std::string city = utf8(listing.City);
  const std::string state = utf8(listing.State);
  // The comma appears only between two parts: "Austin" and "TX" give "Austin, TX", and a state
  // alone gives "TX".
  board.location = city.empty() || state.empty() ? city + state : city + ", " + state;
  board.web = services.web;
  board.email = services.email;
  // Matched to kWays by index, like kCheckedWays.
  static constexpr ServiceProtocol kProtocols[] = {ServiceProtocol::kTelnet, ServiceProtocol::kSsh,
                                                   ServiceProtocol::kRlogin};
  for (size_t i = 0; i < std::size(kWays); ++i) {
    const std::string& host = services.*kWays[i].host;
    if (!host.empty()) board.services.push_back({kProtocols[i], host, services.*kWays[i].port});
  }
  return board;
}

}  // namespace bk
