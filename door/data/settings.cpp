// BoardKeep.ini: its keys, its reader and writer, and the run's settings read from it.
#include "door/data/settings.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "door/base/text.h"
#include "door/data/record_state.h"
#include "door/runtime/door_log.h"
#include "platform/log_sink.h"

namespace bk {
namespace {

// This table drives both directions: ParseSettings finds a key's row here and writes through its
// member pointer, and SettingsText walks the rows in order to write the file. Each row sets
// exactly one of the two pointers; the code tests flag and otherwise uses number. Rows of one
// section must stay together, since SettingsText starts a new section heading whenever the section
// name changes from one row to the next. Names are in lower case because the parser lowers what it
// reads before comparing.
constexpr SettingField kFields[] = {
    {"internet", "rows", &DoorSettings::internet_rows, nullptr, 0, 1,
     "Show the listings' Internet services (telnet, SSH, web) in the form, the card and the "
     "search."},
    {"check", "parallel", nullptr, &DoorSettings::check_parallel, 1, 256,
     "How many boards the checker contacts at once (1-256)."},
    {"check", "timeout", nullptr, &DoorSettings::check_timeout, 1, 300,
     "Seconds the checker waits for a board to answer (1-300)."},
    {"check", "allow_private", &DoorSettings::check_allow_private, nullptr, 0, 1,
     "Let the checker contact loopback, link-local and private addresses."},
    {"check", "hide_down_days", nullptr, &DoorSettings::check_hide_down_days, 0, 3650,
     "Hide a listing whose board the checker has found down this many days (0 shows all, "
     "0-3650)."},
    {"visit", "enabled", &DoorSettings::visit_enabled, nullptr, 0, 1,
     "Let callers visit a listed board from its card."},
    {"visit", "only_up", &DoorSettings::visit_only_up, nullptr, 0, 1,
     "Limit visits to boards the checker found up."},
    {"visit", "min_level", nullptr, &DoorSettings::visit_min_level, 0, 32767,
     "The lowest caller security level that may visit a board (0-32767)."},
    {"visit", "allow_private", &DoorSettings::visit_allow_private, nullptr, 0, 1,
     "Let visits go to loopback, link-local and private addresses."},
};

// Each section used in kFields must also stand here, in lower case: ParseSettings consults this
// list first and ignores the keys of a section it doesn't find.
constexpr const char* kSections[] = {"internet", "check", "visit"};

struct SwitchWord {
  std::string_view word;
  bool value;
};
// Words are in lower case because ParseSwitch lowers the value before comparing it.
constexpr SwitchWord kSwitchWords[] = {
    {"on", true},   {"off", false},   {"yes", true}, {"no", false},
    {"true", true}, {"false", false}, {"1", true},   {"0", false},
};

constexpr const char* kFileHeader =
    "; BoardKeep.ini: the door's settings past its original data files, shared by every node.\n"
    "; Edit it by hand or in the setup menu. Switches take on or off (also yes/no, true/false,\n"
    "; 1/0). A line the door cannot use is reported on its log and the default is used.\n";

// How much of a line a problem quotes.
constexpr size_t kMostQuoted = 40;

// The run's settings.
DoorSettings& held = Records.settings;

// Only the ASCII letters A to Z change; other bytes, such as those of UTF-8 text, pass through,
// and the locale plays no part.
std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The carriage return counts as blank so that a file with CR LF line ends, split at the line feed
// alone, leaves no stray character on a value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the caller's text, so it lasts only as long as that text does.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The cut counts bytes: 40 are quoted whole, while 41 give the first 40 and three dots.
std::string Quoted(std::string_view text) {
  std::string out(text.substr(0, kMostQuoted));
  if (text.size() > kMostQuoted) out += "...";
  return "'" + out + "'";
}

bool KnownSection(std::string_view name) {
  for (const char* section : kSections) {
    if (name == section) return true;
  }
  return false;
}

// Section and key are matched together because a key name may occur in two sections, as
// allow_private does in check and visit. The pointer leads into the static table and stays valid
// for the whole run.
const SettingField* FindField(std::string_view section, std::string_view key) {
  for (const SettingField& field : kFields) {
    if (section == field.section && key == field.key) return &field;
  }
  return nullptr;
}

// "YES" is lowered to "yes" and gives true; an empty value or "2" matches no word and gives
// nullopt.
std::optional<bool> ParseSwitch(std::string_view value) {
  const std::string lower = LowerCase(value);
  for (const SwitchWord& w : kSwitchWords) {
    if (lower == w.word) return w.value;
  }
  return std::nullopt;
}

// A decimal number within the field's range; nullopt for anything else.
std::optional<int> ParseRanged(std::string_view value, const SettingField& field) {
  // The wide type lets a number too large for int, such as 3000000000, be parsed and then refused
  // by the range test; one too large even for 64 bits comes back as an error from from_chars.
  int64_t n = 0;
  const char* end = value.data() + value.size();
  auto [stop, err] = std::from_chars(value.data(), end, n);
  // The whole value must be digits, with at most a leading minus: "10s" stops before the s and is
  // refused, and so is "+10", as from_chars takes no plus sign.
  if (value.empty() || err != std::errc() || stop != end) return std::nullopt;
  if (n < field.low || n > field.high) return std::nullopt;
  return static_cast<int>(n);
}

// The text comes from a freshly built DoorSettings, so the problem messages follow the member
// initialisers when a default changes.
std::string DefaultText(const SettingField& field) {
  const DoorSettings defaults;
  if (field.flag != nullptr) return defaults.*field.flag ? "on" : "off";
  return IntToText(defaults.*field.number);
}

// One "key = value" line of a known section, applied to `out` when the value is good.
void ApplyValue(const SettingField& field, std::string_view value, DoorSettings& out,
                const std::string& where, std::vector<std::string>* problems) {
  if (field.flag != nullptr) {
    if (std::optional<bool> on = ParseSwitch(value)) {
      out.*field.flag = *on;
      return;
    }
    if (problems != nullptr) {
      problems->push_back(where + field.key + " = " + Quoted(value) +
                          " is not on or off; the default " + DefaultText(field) + " is used");
    }
    return;
  }
  if (std::optional<int> n = ParseRanged(value, field)) {
    // When a key stands twice with good values, the later line wins: timeout = 5 followed by
    // timeout = 20 leaves 20.
    out.*field.number = *n;
    return;
  }
  if (problems != nullptr) {
    problems->push_back(where + field.key + " = " + Quoted(value) + " is not a number from " +
                        IntToText(field.low) + " to " + IntToText(field.high) + "; the default " +
                        DefaultText(field) + " is used");
  }
}

std::string SettingsPath(const std::string& folder) {
  return DataFilePath(folder, kSettingsFileName);
}

// The file's text, or the reason it gave none.
struct FileRead {
  // At most one of missing and ok is set. With neither, problem holds the reason to report.
  bool missing = false;
  bool ok = false;
  std::string text;
  std::string problem;
};

FileRead ReadSettingsFile(const std::string& path) {
  FileRead read;
  ReadRefusal refusal = ReadRefusal::kNone;
  const FileStatus status = ReadRegularFile(
      path, kMostSettingsBytes,
      [&](std::string_view piece) {
        // The text grows piece by piece, so only ok tells whether it may be used as the whole
        // file.
        read.text.append(piece);
        return true;
      },
      &refusal);
  if (status.ok()) {
    read.ok = true;
  } else if (refusal == ReadRefusal::kNotRegular) {
    read.problem = std::string(kSettingsFileName) + " is not a regular file; the defaults are used";
  } else if (refusal == ReadRefusal::kTooLong) {
    read.problem = std::string(kSettingsFileName) + " is over " +
                   IntToText(static_cast<int32_t>(kMostSettingsBytes / 1024)) +
                   " KB; the defaults are used";
  } else if (status.dos_error == kDosFileNotFound) {
    // No problem text is set here, because LoadSettings answers a missing file by making one.
    read.missing = true;
  } else {
    read.problem = std::string(kSettingsFileName) + " cannot be read (DOS error " +
                   IntToText(status.dos_error) + " on " + status.operation +
                   "); the defaults are used";
  }
  return read;
}

// Writes `text` into a temporary file beside `path`, named for this process so that two nodes
// never share one.
FileStatus WriteTemporary(const std::string& path, const std::string& text, std::string* temp) {
  *temp = path + "." + IntToText(ProcessId()) + ".tmp";
  FileStatus status = WriteWholeFile(*temp, text);
  // A failed write may leave part of a file behind, so it is erased here; after a success the
  // caller has to place or rename the temporary file.
  if (!status.ok()) EraseFile(*temp);
  return status;
}

}  // namespace

std::span<const SettingField> SettingFields() { return kFields; }

DoorSettings ParseSettings(std::string_view text, std::vector<std::string>* problems) {
  // Starting from the defaults means a key that is absent or refused needs no further handling.
  DoorSettings out;
  // A byte-order mark from an editor that writes one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Where the lines stand: before any section, in a known one, or in one the door does not know.
  enum class InSection { kNone, kKnown, kUnknown } in = InSection::kNone;
  std::string section;
  // Blank and comment lines are counted too, so the number in a problem matches the one an editor
  // shows.
  int line_number = 0;
  auto report = [&](const std::string& problem) {
    if (problems != nullptr) problems->push_back(problem);
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed makes find return npos; the line then takes all the
    // remaining text and the view is emptied, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    const std::string where =
        std::string(kSettingsFileName) + " line " + IntToText(line_number) + ": ";
    if (line.front() == '[') {
      const size_t close = line.find(']');
      const std::string_view after =
          close == std::string_view::npos ? "" : Trim(line.substr(close + 1));
      // Only a comment may follow the bracket: "[check] ; note" is accepted, "[check] x" is not.
      if (close == std::string_view::npos ||
          !(after.empty() || after.front() == ';' || after.front() == '#')) {
        report(where + Quoted(line) + " is not a [section] line; the lines under it are ignored");
        in = InSection::kUnknown;
        // The state is now kUnknown, so keys below a broken heading are skipped and can't land in
        // the section that stood before it.
        continue;
      }
      section = LowerCase(Trim(line.substr(1, close - 1)));
      in = KnownSection(section) ? InSection::kKnown : InSection::kUnknown;
      if (in == InSection::kUnknown) {
        report(std::string(where)
                   .append("unknown section [")
                   .append(section)
                   .append("]; its keys are ignored"));
      }
      continue;
    }
    // The first equals sign divides the line; later ones belong to the value.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      report(where + Quoted(line) + " is not a key = value line");
      continue;
    }
    const std::string key = LowerCase(Trim(line.substr(0, equals)));
    std::string_view value = line.substr(equals + 1);
    // The value ends at the first ';' or '#', so "10 ; seconds" gives "10". No value can therefore
    // contain either character.
    if (const size_t comment = value.find_first_of(";#"); comment != std::string_view::npos) {
      value = value.substr(0, comment);
    }
    value = Trim(value);
    if (in == InSection::kNone) {
      report(where + "key " + Quoted(key) + " stands before any section");
      continue;
    }
    if (in == InSection::kUnknown) continue;  // the section's own problem has been reported
    const SettingField* field = FindField(section, key);
    if (field == nullptr) {
      report(std::string(where)
                 .append("unknown key ")
                 .append(Quoted(key))
                 .append(" in [")
                 .append(section)
                 .append("]"));
      continue;
    }
    ApplyValue(*field, value, out, std::string(where).append("[").append(section).append("] "),
               problems);
  }
  return out;
}

std::string SettingsText(const DoorSettings& settings) {
  std::string text = kFileHeader;
  const char* section = "";
  for (const SettingField& field : kFields) {
    // The names are compared as text, not as pointers, because equal string literals need not
    // share an address.
    if (std::string_view(section) != field.section) {
      section = field.section;
      text += std::string("\n[") + section + "]\n";
    }
    text += std::string("; ") + field.comment + "\n";
    text += std::string(field.key) + " = ";
    if (field.flag != nullptr) {
      text += settings.*field.flag ? "on" : "off";
    } else {
      // Numbers are written without a range check; one outside its field's range would be refused
      // when the file is next parsed.
      text += IntToText(settings.*field.number);
    }
    text += "\n";
  }
  return text;
}

// Every path returns usable settings: the parsed file, or the defaults when it was just made or
// can't be used. Problems go to the caller's list, if one is given.
DoorSettings LoadSettings(const std::string& folder, std::vector<std::string>* problems) {
  const std::string path = SettingsPath(folder);
  auto report = [&](const std::string& problem) {
    if (problems != nullptr) problems->push_back(problem);
  };
  FileRead read = ReadSettingsFile(path);
  if (read.missing) {
    std::string temp;
    FileStatus status = WriteTemporary(path, SettingsText(DoorSettings{}), &temp);
    bool placed = false;
    // Success alone doesn't mean this node's file was placed; the separate flag tells that apart
    // from finding one already there.
    if (status.ok()) status = PlaceIfAbsent(temp, path, &placed);
    if (!status.ok()) {
      report(std::string(kSettingsFileName) + " cannot be created (DOS error " +
             IntToText(status.dos_error) + " on " + status.operation + "); the defaults are used");
      return DoorSettings{};
    }
    // The file just placed holds the defaults, so there is no need to read it back.
    if (placed) return DoorSettings{};
    // Another node made it a moment ago: read what it wrote.
    read = ReadSettingsFile(path);
  }
  if (!read.ok) {
    // The text is empty when the file is missing again at the second read; the defaults are then
    // returned without a report.
    if (!read.problem.empty()) report(read.problem);
    return DoorSettings{};
  }
  return ParseSettings(read.text, problems);
}

// The file is built anew from the settings, so comments and unknown keys added by hand are not
// carried over.
FileStatus SaveSettings(const std::string& folder, const DoorSettings& settings) {
  const std::string path = SettingsPath(folder);
  std::string temp;
  FileStatus status = WriteTemporary(path, SettingsText(settings), &temp);
  if (!status.ok()) return status;
  status = RenameOver(temp, path);
  // Without this, a failed rename could leave the temporary file in the folder.
  if (!status.ok()) EraseFile(temp);
  return status;
}

// The reference is to the live object, so a caller that keeps it sees later loads and saves; copy
// it to hold on to the old values.
const DoorSettings& Settings() { return held; }

void LoadDoorSettings(const std::string& folder) {
  std::vector<std::string> problems;
  // The new settings are in force before the problems are logged.
  held = LoadSettings(folder, &problems);
  for (const std::string& problem : problems) DoorLog(LogKind::kSettings, problem);
}

bool SaveDoorSettings(const std::string& folder, const DoorSettings& settings) {
  const FileStatus status = SaveSettings(folder, settings);
  if (!status.ok()) {
    DoorLog(LogKind::kSettings, std::string(kSettingsFileName) + " cannot be saved (DOS error " +
                                    IntToText(status.dos_error) + " on " + status.operation +
                                    "); the change holds for this call only");
    // The run takes the new settings even though the save failed, as the log line says; false
    // tells the caller only that the file was not saved.
    held = settings;
    return false;
  }
  held = settings;
  return true;
}

// Values are taken as given, with no range check.
void UseDoorSettings(const DoorSettings& settings) { held = settings; }

}  // namespace bk
