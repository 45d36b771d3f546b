// A listing's Internet services on the door's screens.
#include "door/listings/service_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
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

std::string FitValue(std::string text) {
  if (text.size() <= kCardValueWidth) return text;
  return text.substr(0, kCardValueWidth - 3) + "...";
}

// A way in: its name on the card and in the form, the keys and labels of its questions.
struct Way {
  char key;
  std::string_view name;        // "Telnet"
  std::string_view card_label;  // 15 characters
  std::string_view form_label;  // 9 characters, the form's list of the services
  std::string_view scheme;      // the word before the address on the shared line
  std::string ListingServices::*host;
  int ListingServices::*port;
  int default_port;
};

constexpr Way kWays[] = {
    {'T', "Telnet", "Telnet         ", "Telnet   ", "telnet", &ListingServices::telnet_host,
     &ListingServices::telnet_port, kDefaultTelnetPort},
    {'S', "SSH", "SSH            ", "SSH      ", "ssh", &ListingServices::ssh_host,
     &ListingServices::ssh_port, kDefaultSshPort},
    {'R', "RLogin", "RLogin         ", "RLogin   ", "rlogin", &ListingServices::rlogin_host,
     &ListingServices::rlogin_port, kDefaultRloginPort},
};

void WriteProblem(std::string_view problem) {
  SetLightRed();
  DoorWriteLn(problem);
}

// Asks until the entry is empty (false) or passes `problem_of` (true, in `value`).
bool AskChecked(std::string_view label, std::string& value,
                std::string_view (*problem_of)(std::string_view)) {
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
  const int shown = host.empty() ? way.default_port : port;
  std::string typed;
  if (!AskChecked(host_label, typed, HostProblem)) {
    host.clear();
    port = way.default_port;
    return;
  }
  host = typed;
  port = AskPort(port_label, shown);
}

void AskContact(std::string_view label, std::string& field,
                std::string_view (*problem_of)(std::string_view)) {
  std::string typed;
  field = AskChecked(label, typed, problem_of) ? typed : std::string();
}

}  // namespace

bool InternetRowsOn() { return Settings().internet_rows; }

std::string ServiceAddress(std::string_view host, int port) {
  const bool v6 = host.find(':') != std::string_view::npos && !host.starts_with('[');
  return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + IntToText(port);
}

std::vector<ServiceLine> WayLines(const ListingServices& services, bool compact) {
  std::vector<ServiceLine> lines;
  for (const Way& way : kWays) {
    const std::string& host = services.*way.host;
    if (host.empty()) continue;
    lines.push_back(
        {std::string(way.card_label), ServiceAddress(PrintableText(host), services.*way.port)});
  }
  if (compact && lines.size() > 1) {
    // Ways on one host name it once: "bbs.example.org (telnet 23, ssh 2222)".
    std::string shared;
    bool one_host = true;
    for (const Way& way : kWays) {
      const std::string& host = services.*way.host;
      if (host.empty()) continue;
      if (shared.empty()) shared = host;
      one_host = one_host && host == shared;
    }
    std::string joined;
    for (const Way& way : kWays) {
      const std::string& host = services.*way.host;
      if (host.empty()) continue;
      if (!joined.empty()) joined += ", ";
      joined += std::string(way.scheme) + " " +
                (one_host ? IntToText(services.*way.port)
                          : ServiceAddress(PrintableText(host), services.*way.port));
    }
    if (one_host) joined = PrintableText(shared) + " (" + joined + ")";
    lines = {{"Internet       ", joined}};
  }
  for (ServiceLine& line : lines) line.value = FitValue(line.value);
  return lines;
}

std::vector<ServiceLine> ContactLines(const ListingServices& services, bool compact) {
  std::vector<ServiceLine> lines;
  const std::string web = PrintableText(services.web);
  const std::string email = PrintableText(services.email);
  if (compact && !web.empty() && !email.empty()) {
    lines.push_back({"Web, E-mail    ", web + ", " + email});
  } else {
    if (!web.empty()) lines.push_back({"Web            ", web});
    if (!email.empty()) lines.push_back({"E-mail         ", email});
  }
  for (ServiceLine& line : lines) line.value = FitValue(line.value);
  return lines;
}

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

void ChangeServices(ListingServices& services) {
  struct Item {
    char key;
    std::string_view label;
    std::string value;
  };
  std::vector<Item> items;
  for (const Way& way : kWays) {
    const std::string& host = services.*way.host;
    items.push_back({way.key, way.form_label,
                     host.empty() ? std::string() : ServiceAddress(host, services.*way.port)});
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
    name.remove_suffix(name.size() - name.find_last_not_of(' ') - 1);
    DoorWriteLn("Change " + std::string(name));
  }
  DoorNewLine();
  Delay(250);
  for (const Way& way : kWays) {
    if (way.key != key) continue;
    AskWay(way, services, std::string(way.name) + " Host ", std::string(way.name) + " Port ");
  }
  if (key == 'W') AskContact("Web Site ", services.web, WebProblem);
  if (key == 'E') AskContact("E-mail ", services.email, EmailProblem);
}

void AskAllServices(ListingServices& services) {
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
  board.location = city.empty() || state.empty() ? city + state : city + ", " + state;
  board.web = services.web;
  board.email = services.email;
  static constexpr ServiceProtocol kProtocols[] = {ServiceProtocol::kTelnet, ServiceProtocol::kSsh,
                                                   ServiceProtocol::kRlogin};
  for (size_t i = 0; i < std::size(kWays); ++i) {
    const std::string& host = services.*kWays[i].host;
    if (!host.empty()) board.services.push_back({kProtocols[i], host, services.*kWays[i].port});
  }
  return board;
}

}  // namespace bk
