// The live listings read from BrdKeep.Dat, the text conversions, and the JSON form.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "door/base/text.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/record_file.h"
#include "door/runtime/environment.h"
#include "platform/cp437.h"
#include "tools/export/web_export.h"

namespace bk {

std::vector<ListingRecord> ReadLiveListings() {
  // The export never creates the list: a missing file is an error here. Anything in its place
  // that is not a regular file ends the program before it is opened (a FIFO would block).
  if (!DataFilePresent(Env.working_folder, kListingFileName)) {
    EndOnFileError(kListingFileName, FileStatus{kDosFileNotFound, "open"});
  }
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  std::vector<ListingRecord> live;
  // The counter is wider than the record number it is cast to. With 32767 records an int16_t
  // counter could not step past the last one to end the loop.
  for (int32_t n = 1; n <= scan.Count(); ++n) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(n));
    if (record == nullptr) break;  // the file was cut back since it was counted
    // The status is looked at in the raw bytes first, so a deleted record is never decoded.
    if (RawStatus(*record) != kStatusDeleted) live.push_back(scan.Decode(static_cast<int16_t>(n)));
  }
  return live;
}

// Three bytes are enough, since no CP437 character lies above U+FFFF. Byte 0x82 is U+00E9 and
// becomes C3 A9; byte 0xDB is U+2588 and becomes E2 96 88.
std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (unsigned char b : text) {
    char32_t u = Cp437ToUnicode(b);
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// Each input character is looked at once, so the ampersands added here are not escaped again. Text
// that already holds "&amp;" does come out as "&amp;amp;", so call this once on plain text. Both
// kinds of quote are replaced, which lets the result stand inside an attribute value.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// One entry for each listing, in the same order, as ListingsJson expects. Unless the stored
// services are known for the listing, its entry is an empty ListingServices, which keeps later
// entries at their index.
std::vector<ListingServices> LiveServices(const std::vector<ListingRecord>& listings,
                                          const AllServices& stored) {
  std::vector<ListingServices> services;
  services.reserve(listings.size());
  for (const ListingRecord& r : listings) {
    const ServicesRead read = stored.For(r);
    services.push_back(read.known == ServicesKnown::kKnown ? read.services : ListingServices{});
  }
  return services;
}

namespace {

// A number the board can be dialled at has digits; "() -", the form of a listing added without
// one, has none.
bool HasDigit(std::string_view text) {
  // Plain comparisons are used because isdigit is undefined for a negative char, which a CP437
  // byte above 127 can be.
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The listing's own text is trimmed and converted from CP437; the web, e-mail and host strings of
// the services are copied as they are.
DirectoryBoard ListingDirectoryBoard(const ListingRecord& listing,
                                     const ListingServices& services) {
  const ListingRecord& r = listing;
  DirectoryBoard board;
  board.name = Cp437ToUtf8(TrimSpaces(r.BoardName));
  board.sysop = Cp437ToUtf8(TrimSpaces(r.SysopName));
  const std::string city = TrimSpaces(r.City);
  const std::string state = TrimSpaces(r.State);
  // The comma appears only between two parts: "Austin" and "TX" give "Austin, TX", while "Austin"
  // alone stays "Austin".
  board.location = Cp437ToUtf8(city.empty() || state.empty() ? city + state : city + ", " + state);
  // The software as the card shows it, name and version.
  const std::string software = TrimSpaces(r.SoftwareText);
  board.software = Cp437ToUtf8(software.empty() ? TrimSpaces(r.SoftwareName) : software);
  // Without a number the baud rates are left unset too, since they describe the dial-up line.
  if (HasDigit(r.PhoneText)) {
    board.phone = Cp437ToUtf8(TrimSpaces(r.PhoneText));
    board.min_rate = r.MinBaud > 0 ? r.MinBaud : 0;
    board.max_rate = r.MaxBaud > 0 ? r.MaxBaud : 0;
  }
  for (const std::string& line : r.Comment) {
    if (!TrimSpaces(line).empty()) board.description.push_back(Cp437ToUtf8(TrimSpaces(line)));
  }
  // "FidoNet, DOVE-Net": one network a name.
  for (size_t start = 0; start <= r.Networks.size();) {
    // In "FidoNet, DOVE-Net" the comma is at 7, so the second name starts at 8 and runs to the end
    // at 17; start then becomes 18 and the loop ends. Doubled or trailing commas give blank names,
    // which are skipped.
    size_t comma = r.Networks.find(',', start);
    if (comma == std::string::npos) comma = r.Networks.size();
    const std::string network = TrimSpaces(r.Networks.substr(start, comma - start));
    if (!network.empty()) board.networks.push_back(Cp437ToUtf8(network));
    start = comma + 1;
  }
  board.nodes = r.Nodes > 0 ? r.Nodes : 0;
  board.web = services.web;
  board.email = services.email;
  // The hosts are references into services, so nothing is copied until a service is added. The
  // order of the rows is the order of the board's services.
  const struct {
    ServiceProtocol protocol;
    const std::string& host;
    int port;
  } kinds[] = {{ServiceProtocol::kTelnet, services.telnet_host, services.telnet_port},
               {ServiceProtocol::kSsh, services.ssh_host, services.ssh_port},
               {ServiceProtocol::kRlogin, services.rlogin_host, services.rlogin_port}};
  for (const auto& kind : kinds) {
    if (!kind.host.empty()) board.services.push_back({kind.protocol, kind.host, kind.port});
  }
  return board;
}

// The three lists belong together by index. Where services or checks is shorter than listings, the
// remaining listings are written with no services or with unchecked ones.
std::string ListingsJson(const std::vector<ListingRecord>& listings,
                         const std::vector<ListingServices>& services,
                         const std::vector<std::vector<ServiceCheck>>& checks) {
  using Json = nlohmann::ordered_json;
  // Declared outside the loop so that found can refer to it without copying a list for each
  // listing.
  const std::vector<ServiceCheck> no_checks;
  Json all = Json::array();
  for (size_t i = 0; i < listings.size(); ++i) {
    const ListingRecord& r = listings[i];
    const ListingServices known = i < services.size() ? services[i] : ListingServices{};
    const std::vector<ServiceCheck>& found = i < checks.size() ? checks[i] : no_checks;
    Json comments = Json::array();
    // Blank comment lines are kept here, so a line's place in the array matches its place in the
    // listing; ListingDirectoryBoard drops them.
    for (const std::string& line : r.Comment) comments.push_back(Cp437ToUtf8(line));
    // An ordered_json object keeps its keys in the order they are first assigned, so the order of
    // these lines is the order in the output.
    Json o;
    o["record"] = r.RecordNumber;
    o["board_name"] = Cp437ToUtf8(r.BoardName);
    o["phone"] = Cp437ToUtf8(r.PhoneText);
    o["area_code"] = Cp437ToUtf8(r.AreaCode);
    o["exchange"] = Cp437ToUtf8(r.Exchange);
    o["last_four"] = Cp437ToUtf8(r.LastFour);
    o["nodes"] = r.Nodes;
    o["city"] = Cp437ToUtf8(r.City);
    o["state"] = Cp437ToUtf8(r.State);
    o["hours"] = Cp437ToUtf8(r.Hours);
    o["min_baud"] = r.MinBaud;
    o["max_baud"] = r.MaxBaud;
    o["baud_range"] = Cp437ToUtf8(r.BaudText);
    o["online_storage"] = Cp437ToUtf8(r.OnlineStorage);
    o["networks"] = Cp437ToUtf8(r.Networks);
    o["sysop_name"] = Cp437ToUtf8(r.SysopName);
    o["software"] = Cp437ToUtf8(r.SoftwareText);
    o["software_name"] = Cp437ToUtf8(r.SoftwareName);
    o["software_version"] = Cp437ToUtf8(r.SoftwareVersion);
    o["pay_required"] = r.PayRequired == 1;
    o["pay_rate"] = Cp437ToUtf8(r.PayRate);
    o["support"] = Cp437ToUtf8(r.Support);
    o["comments"] = std::move(comments);
    // Null tells a reader that the listing has no ad, whatever the AdFile field holds.
    o["ad_file"] = HasAd(r) ? Json(Cp437ToUtf8(r.AdFile)) : Json(nullptr);
    o["info_by"] = Cp437ToUtf8(r.InfoBy);
    o["status"] = r.Status;
    Json listed = Json::array();
    const struct {
      CheckedProtocol protocol;
      const std::string& host;
      int port;
    } kinds[] = {{CheckedProtocol::kTelnet, known.telnet_host, known.telnet_port},
                 {CheckedProtocol::kSsh, known.ssh_host, known.ssh_port},
                 {CheckedProtocol::kRlogin, known.rlogin_host, known.rlogin_port}};
    for (const auto& kind : kinds) {
      if (kind.host.empty()) continue;
      Json entry = {
          {"protocol", ProtocolName(kind.protocol)}, {"host", kind.host}, {"port", kind.port}};
      // The check is looked up by protocol, host and port together, so a result stored for another
      // host or port is not shown for this service.
      AddCheckFields(entry, kind.protocol, CheckOf(found, kind.protocol, kind.host, kind.port));
      listed.push_back(std::move(entry));
    }
    o["services"] = std::move(listed);
    o["web"] = known.web;
    // Null means the listing has no web address. An address that has not been checked gets an
    // object whose state is "unchecked".
    Json web_check(nullptr);
    if (!known.web.empty()) {
      web_check = Json::object();
      AddCheckFields(web_check, CheckedProtocol::kWeb,
                     CheckOf(found, CheckedProtocol::kWeb, known.web, 0));
    }
    o["web_check"] = std::move(web_check);
    o["email"] = known.email;
    all.push_back(std::move(o));
  }
  // By default dump throws on a string that is not valid UTF-8, so text added to the object must
  // be converted first, as Cp437ToUtf8 and BannerText do.
  return all.dump(2) + "\n";
}

}  // namespace bk
