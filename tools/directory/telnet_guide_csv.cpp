// The Telnet BBS Guide's bbslist.csv: a header line naming the columns, then one board a row.
// Columns are found by their names, so any order works.
#include <string>
#include <string_view>
#include <vector>

#include "tools/directory/directory_formats.h"
#include "tools/directory/directory_text.h"

namespace bk {
namespace {

using directory::CleanText;
using directory::TrimBlanks;

struct CsvRow {
  int line = 0;  // where the row starts
  std::vector<std::string> fields;
  bool unclosed_quote = false;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Steps over the line end at text[i] (CR LF counts as one) and counts it.
void SkipLineEnd(std::string_view text, size_t& i, int& line) {
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  ++i;
  ++line;
}

// One field starting at text[i]; leaves i on the comma, line end or end of text after it.
// A quoted field may hold commas, line ends and doubled quotes; blanks outside the quotes go.
std::string ReadField(std::string_view text, size_t& i, int& line, bool& unclosed) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::string field;
  if (i < text.size() && text[i] == '"') {
    ++i;
    for (;;) {
      if (i >= text.size()) {
        unclosed = true;
        return field;
      }
      if (text[i] == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      if (IsLineEnd(text[i])) {
        const size_t from = i;
        SkipLineEnd(text, i, line);
        field.append(text.substr(from, i - from));
        continue;
      }
      field += text[i++];
    }
  }
  // Unquoted text, or what stands between a closing quote and the comma, is taken as it is.
  const size_t from = i;
  while (i < text.size() && text[i] != ',' && !IsLineEnd(text[i])) ++i;
  field += TrimBlanks(text.substr(from, i - from));
  return field;
}

std::vector<CsvRow> SplitCsv(std::string_view text) {
  std::vector<CsvRow> rows;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    CsvRow row;
    row.line = line;
    for (;;) {
      row.fields.push_back(ReadField(text, i, line, row.unclosed_quote));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size()) SkipLineEnd(text, i, line);
      break;
    }
    const bool empty = row.fields.size() == 1 && row.fields[0].empty() && !row.unclosed_quote;
    if (!empty) rows.push_back(std::move(row));
  }
  return rows;
}

// The columns the reader takes, by their header names in lower case.
enum Column { kName, kSysop, kAddress, kTelnetPort, kSshPort, kWeb, kLocation, kModem, kSoftware };
constexpr const char* kColumnNames[] = {"bbsname",  "bbssysop", "telnetaddress",
                                        "bbsport",  "sshport",  "webaddress",
                                        "location", "modem",    "software"};
constexpr int kColumnCount = static_cast<int>(std::size(kColumnNames));

struct Columns {
  int index[kColumnCount];
};

Columns FindColumns(const CsvRow& header) {
  Columns columns;
  for (int c = 0; c < kColumnCount; ++c) {
    columns.index[c] = -1;
    for (size_t f = 0; f < header.fields.size(); ++f) {
      if (directory::AsciiLower(CleanText(header.fields[f])) == kColumnNames[c]) {
        columns.index[c] = static_cast<int>(f);
        break;
      }
    }
  }
  return columns;
}

std::string_view FieldOf(const CsvRow& row, const Columns& columns, Column c) {
  const int f = columns.index[c];
  if (f < 0 || static_cast<size_t>(f) >= row.fields.size()) return {};
  return row.fields[f];
}

// The board of one row, or the reason it is refused.
std::string ReadRow(const CsvRow& row, const Columns& columns, DirectoryBoard& board) {
  if (row.unclosed_quote) return "a quoted field is not closed";
  board.name = CleanText(FieldOf(row, columns, kName));
  if (board.name.empty()) return "no board name";
  board.sysop = CleanText(FieldOf(row, columns, kSysop));
  board.web = CleanText(FieldOf(row, columns, kWeb));
  board.location = CleanText(FieldOf(row, columns, kLocation));
  board.phone = CleanText(FieldOf(row, columns, kModem));
  board.software = CleanText(FieldOf(row, columns, kSoftware));

  const std::string host = CleanText(FieldOf(row, columns, kAddress));
  const std::string telnet_port = CleanText(FieldOf(row, columns, kTelnetPort));
  const std::string ssh_port = CleanText(FieldOf(row, columns, kSshPort));
  if (host.empty()) {
    if (!telnet_port.empty() || !ssh_port.empty()) return "a port without a telnet address";
    return {};  // a board without Internet services, as a dial-up one
  }
  if (!ValidHost(host)) return "bad telnet address \"" + host + "\"";
  DirectoryService telnet{ServiceProtocol::kTelnet, host, 23};
  if (!telnet_port.empty()) {
    const std::optional<int> port = directory::ParsePort(telnet_port);
    if (!port) return "bad telnet port \"" + telnet_port + "\"";
    telnet.port = *port;
  }
  board.services.push_back(telnet);
  if (!ssh_port.empty()) {
    const std::optional<int> port = directory::ParsePort(ssh_port);
    if (!port) return "bad SSH port \"" + ssh_port + "\"";
    board.services.push_back({ServiceProtocol::kSsh, host, *port});
  }
  return {};
}

}  // namespace

DirectoryFile ReadTelnetGuideCsv(std::string_view content) {
  DirectoryFile file;
  const std::vector<CsvRow> rows = SplitCsv(directory::SkipBom(content));
  if (rows.empty()) {
    file.refused.push_back({0, "no header line"});
    return file;
  }
  const Columns columns = FindColumns(rows[0]);
  if (columns.index[kName] < 0) {
    file.refused.push_back({0, "the header line names no bbsName column"});
    return file;
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    DirectoryBoard board;
    const std::string reason = ReadRow(rows[r], columns, board);
    if (reason.empty()) {
      file.boards.push_back(std::move(board));
    } else {
      file.refused.push_back({rows[r].line, reason});
    }
  }
  return file;
}

}  // namespace bk
