// The service checker's findings as the exports show them: each service's state, its last check,
// and the few texts a board's answer gave (the software, the host key's fingerprint).
#include <ctime>

#include "tools/export/web_export.h"

namespace bk {

namespace {

// What a check found, when it found something.
bool Found(const ServiceCheck* check) { return check != nullptr && check->checked_at > 0; }

// The length of the UTF-8 sequence that starts at text[at] when it is a whole and shortest one,
// or 0.
size_t Utf8Sequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The tests run from the highest lead byte down, so each one needs only its lower bound. A lead
  // of 0xC0 or 0xC1 gets 0 because it could only begin an overlong form, and so does a stray
  // continuation byte. 0xF5 and above fall into the three-byte case here and are turned away on
  // the next line.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (lead >= 0xF5 || length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // No overlong form, no surrogate, nothing past U+10FFFF.
  const unsigned char second = byte(at + 1);
  // The second byte alone settles these cases. ED A0 80 would decode to U+D800, a surrogate, and
  // F4 90 80 80 to U+110000.
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second >= 0xA0) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second >= 0x90) return 0;
  return length;
}

}  // namespace

// The result has one entry for each listing, in the same order, because ListingsJson pairs the two
// lists by index.
std::vector<std::vector<ServiceCheck>> LiveChecks(const std::vector<ListingRecord>& listings,
                                                  const AllServiceChecks& stored) {
  std::vector<std::vector<ServiceCheck>> checks;
  checks.reserve(listings.size());
  for (const ListingRecord& r : listings) checks.push_back(stored.For(r));
  return checks;
}

ServiceState StateOf(const ServiceCheck* check) {
  if (!Found(check)) return ServiceState::kUnchecked;
  return check->up ? ServiceState::kUp : ServiceState::kDown;
}

std::string_view StateName(ServiceState state) {
  switch (state) {
    case ServiceState::kUp:
      return "up";
    case ServiceState::kDown:
      return "down";
    case ServiceState::kUnchecked:
      break;
  }
  return "unchecked";
}

// Gives an empty string when the year cannot be represented, or when the formatted text does not
// fit in 64 bytes with its terminator: strftime then returns 0 and the buffer is not read.
std::string UtcTime(int64_t seconds, const char* format) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&at, &utc) == nullptr) return "";
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, format, &utc);
  return std::string(buf, n);
}

std::string IsoTime(int64_t seconds) { return UtcTime(seconds, "%Y-%m-%dT%H:%M:%SZ"); }

// The result is valid UTF-8 without control characters, whatever bytes came in. Tabs and line ends
// are dropped too, not turned into blanks, so the words around them join.
std::string BannerText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
      ++at;
      continue;
    }
    const size_t length = Utf8Sequence(text, at);
    // C1 controls (U+0080-U+009F) are as unwelcome as C0 ones.
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      at += 2;
    } else if (length > 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      // Only one byte is passed over, so a good character right after a broken sequence survives:
      // E2 82 41 becomes two replacement characters and then "A".
      out += "\uFFFD";
      ++at;
    }
  }
  return out;
}

const ServiceCheck* CheckOf(const std::vector<ServiceCheck>& checks, CheckedProtocol protocol,
                            const std::string& host, int port) {
  return FindCheck(checks, ServiceAddress{protocol, host, port});
}

// An unchecked service counts as not down, so one of them is enough for false. A listing with no
// services, or with only a web address, gives false as well.
bool EveryConnectionDown(const ListingServices& services, const std::vector<ServiceCheck>& checks) {
  bool any = false;
  for (const ServiceAddress& address : AddressesOf(services)) {
    if (address.protocol == CheckedProtocol::kWeb) continue;
    if (StateOf(FindCheck(checks, address)) != ServiceState::kDown) return false;
    any = true;
  }
  return any;
}

// The state, the two times and connect_ms are present for every service, null where nothing is
// known. The software and reason keys are left out when they do not apply, and the fingerprint
// keys appear for SSH alone.
void AddCheckFields(nlohmann::ordered_json& entry, CheckedProtocol protocol,
                    const ServiceCheck* check) {
  using Json = nlohmann::ordered_json;
  const bool found = Found(check);
  const auto time_or_null = [](int64_t at) { return at > 0 ? Json(IsoTime(at)) : Json(nullptr); };
  entry["state"] = StateName(StateOf(check));
  entry["checked"] = found ? time_or_null(check->checked_at) : Json(nullptr);
  entry["last_up"] = found ? time_or_null(check->last_up) : Json(nullptr);
  // Zero is a real measurement, a connection made in under a millisecond; a negative value means
  // none and becomes null.
  entry["connect_ms"] = found && check->connect_ms >= 0 ? Json(check->connect_ms) : Json(nullptr);
  if (found && !check->software.empty()) entry["software"] = BannerText(check->software);
  if (found && !check->up) entry["reason"] = BannerText(check->reason);
  if (protocol == CheckedProtocol::kSsh) {
    entry["fingerprint"] = found && !check->ssh_fingerprint.empty()
                               ? Json(BannerText(check->ssh_fingerprint))
                               : Json(nullptr);
    entry["fingerprint_changed"] = found && check->fingerprint_changed;
  }
}

}  // namespace bk
