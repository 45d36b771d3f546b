// Text helpers of the directory formats, board names for merging, host and port checks, the
// conversion to code page 437, and telling the formats apart.
#include "tools/directory/directory_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

#include "platform/cp437.h"
#include "tools/directory/directory_formats.h"

namespace bk {
namespace directory {

// Turns raw directory text into forms that can be compared, checked and stored. The small helpers
// work on views into the caller's text, which must outlive them, while cleaned, folded and
// converted texts are new strings. Board names pass through CleanText before folding, so names
// from differently encoded files meet as the same UTF-8. Host and port checks are shared by the
// readers, and format detection uses the same line and blank helpers. Only constant tables are
// shared between calls.
std::string_view SkipBom(std::string_view content) {
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  return content;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string CleanText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const uint8_t b = static_cast<uint8_t>(raw[i]);
    if (b < 0x80) {
      if (b >= 32 && b != 127) out += static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t n = static_cast<size_t>(Utf8ContinuationCount(b)) + 1;
    // The length test comes first, so a sequence cut off by the end of the text is not decoded
    // past it. A failed sequence uses up one byte only, which lets a valid sequence starting at
    // the next byte still be recognised.
    if (n > 1 && i + n <= raw.size() && DecodeUtf8Sequence(raw.substr(i, n)) >= 0) {
      out.append(raw.substr(i, n));
      i += n;
    } else {
      out.append(Cp437ByteAsUtf8(b));
      ++i;
    }
  }
  // Trimming follows the removal of control bytes, so a blank that stood behind one goes too: a
  // byte 1, a space and "Pit" give "Pit".
  return std::string(TrimBlanks(out));
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // CR LF counts as one end. For "a\r\n\nb" the first end moves start from 0 to 3, the LF there
    // gives an empty line, and "b" is the last. A text that ends in a line end gives no extra
    // empty line.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::optional<int> ParsePort(std::string_view text) {
  text = TrimBlanks(text);
  // Five digits hold any port and keep the sum below far from overflow. Leading zeros count
  // towards the limit: "00023" is 23, but "000023" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (!ValidPort(port)) return std::nullopt;
  return port;
}

namespace {

struct ProtocolInfo {
  ServiceProtocol protocol;
  const char* name;
  int default_port;
};

constexpr ProtocolInfo kProtocols[] = {
    {ServiceProtocol::kTelnet, "Telnet", 23},
    {ServiceProtocol::kSsh, "SSH", 22},
    {ServiceProtocol::kRlogin, "RLogin", 513},
};

const ProtocolInfo& InfoOf(ServiceProtocol protocol) {
  for (const ProtocolInfo& info : kProtocols) {
    if (info.protocol == protocol) return info;
  }
  // Reached only for a value outside the table; the reference returned must refer to something
  // that lasts.
  return kProtocols[0];
}

}  // namespace

const char* ProtocolName(ServiceProtocol protocol) { return InfoOf(protocol).name; }

int DefaultPort(ServiceProtocol protocol) { return InfoOf(protocol).default_port; }

std::optional<ServiceProtocol> ProtocolFromName(std::string_view name) {
  const std::string lower = AsciiLower(TrimBlanks(name));
  for (const ProtocolInfo& info : kProtocols) {
    if (lower == AsciiLower(info.name)) return info.protocol;
  }
  return std::nullopt;
}

}  // namespace directory

namespace {

// Capital letters and the distance to their small forms: every `step`-th code point from
// `first` to `last` folds to itself plus `delta`.
struct FoldRange {
  char32_t first, last;
  int delta, step;
};

// Where capitals and small letters alternate, step 2 picks the capitals: 0x0100 becomes 0x0101,
// while 0x0101 is at distance 1 and stays. The ranges starting at 0x0139 and 0x0179 are separate
// because capitals are odd there. 0x0178 has its small form far below: 376 - 121 = 255. The gap at
// 0x00D7 leaves the multiplication sign alone.
constexpr FoldRange kFoldRanges[] = {
    {U'A', U'Z', 32, 1},       {0x00C0, 0x00D6, 32, 1}, {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x0136, 1, 2},    {0x0139, 0x0147, 1, 2},  {0x014A, 0x0176, 1, 2},
    {0x0178, 0x0178, -121, 1}, {0x0179, 0x017D, 1, 2},  {0x0391, 0x03A1, 32, 1},
    {0x03A3, 0x03AB, 32, 1},   {0x0400, 0x040F, 80, 1}, {0x0410, 0x042F, 32, 1},
};

char32_t FoldCase(char32_t u) {
  for (const FoldRange& r : kFoldRanges) {
    if (u >= r.first && u <= r.last && (u - r.first) % r.step == 0) {
      return static_cast<char32_t>(static_cast<int>(u) + r.delta);
    }
  }
  return u;
}

// One label of a host name: 1-63 letters, digits and hyphens, no hyphen at either end.
bool ValidLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool ValidHostName(std::string_view host) {
  // One final dot is allowed and does not count towards the 253 bytes. A second one leaves an
  // empty last label, which ValidLabel refuses.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::string_view label;
  // The loop ends with `label` holding the last label, which the digit check after it relies on.
  // Two dots in a row give an empty label and fail.
  for (size_t start = 0;;) {
    const size_t dot = host.find('.', start);
    label =
        host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!ValidLabel(label)) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // An all-digit top label would be a mistyped address, never a name.
  return !std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string NormalisedBoardName(std::string_view name) {
  std::u32string chars;
  DecodeUtf8(directory::CleanText(name), chars);
  std::string out;
  bool blank = false;
  for (char32_t u : chars) {
    if (u == U' ' || u == 0x00A0) {
      // A blank is only remembered here and is written before the next character. Leading blanks
      // are thus never noted, trailing ones never written, and a run becomes one.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    AppendUtf8(out, FoldCase(u));
  }
  // Works on the folded text with single blanks, so "The  Pit BBS" becomes "the pit bbs" and then
  // "pit". "The BBS" is left as "bbs", since the second test needs a blank before it.
  if (out.starts_with("the ")) out.erase(0, 4);
  if (out.ends_with(" bbs")) out.erase(out.size() - 4);
  return out;
}

bool ValidHost(std::string_view host) {
  if (ValidHostName(host)) return true;
  // inet_pton stops at a zero byte, so without this test an address followed by a zero byte and
  // other text would pass.
  if (host.find('\0') != std::string_view::npos) return false;
  const std::string text(host);
  unsigned char address[16];
  return inet_pton(AF_INET, text.c_str(), address) == 1 ||
         inet_pton(AF_INET6, text.c_str(), address) == 1;
}

bool ValidPort(int port) { return port >= 1 && port <= 65535; }

std::string Utf8ToCp437(std::string_view utf8, std::vector<std::string>* unmapped) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    const size_t n = static_cast<size_t>(Utf8ContinuationCount(b)) + 1;
    // Stays -1 for single bytes and for sequences that are cut off or do not decode, so these all
    // take the byte-by-byte branch.
    const int32_t u = n > 1 && i + n <= utf8.size() ? DecodeUtf8Sequence(utf8.substr(i, n)) : -1;
    if (u < 0) {
      // ASCII, or a byte outside valid UTF-8: it stands for itself.
      if (b >= 32 && b != 127) out += static_cast<char>(b);
      ++i;
      continue;
    }
    i += n;
    if (u < 0xA0) continue;  // C1 controls
    const int cp437 = UnicodeToCp437(static_cast<char32_t>(u));
    // ASCII has been handled above, so a result below 128 is no usable form: either none was found
    // or it is a control position.
    if (cp437 >= 128) {
      out += static_cast<char>(cp437);
      continue;
    }
    // No form, or one that the line would take as a control byte.
    out += '?';
    if (unmapped != nullptr) {
      // The longest name, "U+10FFFF", takes 9 bytes with its terminator.
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(u));
      if (std::find(unmapped->begin(), unmapped->end(), name) == unmapped->end()) {
        unmapped->push_back(name);
      }
    }
  }
  return out;
}

DirectoryFormat DetectDirectoryFormat(std::string_view content) {
  content = directory::SkipBom(content);
  bool section = false, address = false;
  const std::vector<std::string_view> lines = directory::SplitLines(content);
  for (std::string_view line : lines) {
    line = directory::TrimBlanks(line);
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') section = true;
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos &&
        directory::AsciiLower(directory::TrimBlanks(line.substr(0, equals))) == "address") {
      address = true;
    }
  }
  // Must come before the JSON test, because a section head also begins with '['.
  if (section && address) return DirectoryFormat::kSyncTermList;

  const size_t first = content.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return DirectoryFormat::kUnknown;
  if (content[first] == '[' || content[first] == '{') return DirectoryFormat::kSbbsListJson;

  // The header is the first line with anything on it; one of its names must be bbsName.
  for (std::string_view line : lines) {
    if (directory::TrimBlanks(line).empty()) continue;
    // The `<=` admits the empty name after a final comma; the step past it then ends the loop.
    for (size_t start = 0; start <= line.size();) {
      size_t comma = line.find(',', start);
      if (comma == std::string_view::npos) comma = line.size();
      std::string_view name = directory::TrimBlanks(line.substr(start, comma - start));
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
      }
      if (directory::AsciiLower(name) == "bbsname") return DirectoryFormat::kTelnetGuideCsv;
      start = comma + 1;
    }
    // Only the header line counts; a bbsName in a later row does not make the file a CSV list.
    break;
  }
  return DirectoryFormat::kUnknown;
}

}  // namespace bk
