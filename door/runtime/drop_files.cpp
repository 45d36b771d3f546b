// The drop-file readers: seven line-by-line text formats walked through line tables, and
// PCBoard's pair of binary files.
#include "door/runtime/drop_files.h"

#include <algorithm>
#include <array>
#include <span>

#include "door/base/text.h"
#include "door/runtime/environment.h"
#include "platform/files.h"

namespace bk {

// ---- Text items ----

constexpr char kCtrlZ = 26;
constexpr size_t kMaxNumberItem = 32;
// More than any drop file or configuration holds; what lies beyond is never read.
constexpr size_t kMaxTextFile = size_t{1} << 20;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

TextItemReader::TextItemReader(std::FILE* file, bool decimals) : decimals_(decimals) {
  char buf[4096];
  while (data_.size() < kMaxTextFile) {
    size_t got = std::fread(buf, 1, sizeof buf, file);
    data_.append(buf, got);
    if (got < sizeof buf) break;
  }
  read_failed_ = std::ferror(file) != 0;
  if (data_.starts_with(kUtf8Mark)) pos_ = kUtf8Mark.size();
  // The file ends at a Ctrl-Z that no line end follows: the end-of-file mark DOS programs
  // write. One with more lines after it is part of its line.
  const size_t last_line_end = data_.find_last_of("\r\n");
  const size_t from = last_line_end == std::string::npos ? pos_ : last_line_end + 1;
  if (size_t mark = data_.find(kCtrlZ, from); mark != std::string::npos) data_.resize(mark);
}

int TextItemReader::Get() {
  if (pos_ >= data_.size()) return EOF;
  return static_cast<unsigned char>(data_[pos_++]);
}

int TextItemReader::Peek() const {
  return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : EOF;
}

void TextItemReader::SkipLine() {
  for (int c = Get(); c != EOF; c = Get()) {
    if (c == '\n') return;
    if (c == '\r') {
      if (Peek() == '\n') {
        Get();
      } else if (Peek() == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n') {
        pos_ += 2;  // CR CR LF, as some BBSes end their lines
      }
      return;
    }
  }
}

std::string TextItemReader::ReadText() {
  std::string text;
  for (int c = Peek(); c != EOF && c != '\r' && c != '\n'; c = Peek()) {
    Get();
    if (text.size() < kMaxText) text.push_back(static_cast<char>(c));
  }
  SkipLine();
  return text;
}

namespace {

// The whole part of a decimal number such as "3540.00"; the text itself when it has no decimal
// point after its digits.
std::string_view WholePart(std::string_view item) {
  const size_t point = item.find('.');
  if (point == std::string_view::npos) return item;
  size_t digits_from = item[0] == '+' || item[0] == '-' ? 1 : 0;
  auto all_digits = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::string_view whole = item.substr(0, point);
  if (whole.size() <= digits_from || !all_digits(whole.substr(digits_from)) ||
      !all_digits(item.substr(point + 1))) {
    return item;
  }
  return whole;
}

}  // namespace

std::optional<int32_t> TextItemReader::ReadNumber() {
  int c = Get();
  while (c != EOF && c <= ' ') c = Get();
  if (c == EOF) {
    ended_before_number_ = true;
    return 0;
  }
  std::string item;
  for (; c != EOF && c > ' ' && item.size() < kMaxNumberItem; c = Get()) {
    item.push_back(static_cast<char>(c));
  }
  // The byte that ended the item may be the line end itself.
  if (c != EOF) --pos_;
  SkipLine();
  std::optional<int32_t> value = ParseWholeNumber(decimals_ ? WholePart(item) : item);
  if (!value) bad_number_ = true;
  return value;
}

// ---- Finding the files ----

std::string FindDropFile(std::string_view dos_dir, std::string_view name) {
  return FindFileInFolder(ResolvePath(Env.working_folder, dos_dir), name);
}

// ---- The formats ----

namespace {

enum class Item {
  kText,         // text into the field
  kNumber,       // number into the field
  kPort,         // the fourth character of a text as a digit
  kFlag,         // text compared whole with `word`
  kCheckNumber,  // must hold a number; not stored
  kBaudIfPort,   // number into BaudRate when a port was named, else BaudRate 0
  kSpeedCode,    // text converted as a speed code
  kSeconds,      // number of seconds, stored as minutes
  kFirstName,    // text kept for the next item
  kLastName,     // text: UserName is the first name, a space, this
  kCommType,     // number kept for the line: DOOR32.SYS comm type
  kHandle,       // number kept for the line: DOOR32.SYS comm or socket handle
  kAlias,        // text: UserName when it is not blank
  kEmulation,    // number: ANSI on from 1 up
  kNode,         // number into Node when the line holds one; a missing line is no error
};

enum class Field {
  kNone,
  kUserName,
  kAnsiEnabled,
  kSecurityLevel,
  kBaudRate,
  kTimeLimit,
  kComPort,
  kNode
};

struct LineItem {
  int line;
  Item item;
  Field field = Field::kNone;
  const char* word = "";
};

enum class ReadErrorForm { kCouldNotRead, kReadingNoBang, kReadingBang };

struct TextFormat {
  const char* tested_name;
  const char* opened_name;
  const char* message_name;
  ReadErrorForm read_error;
  std::span<const LineItem> items;
};

// What one item leaves for a later one.
struct ItemState {
  std::string first_name;
  int32_t comm_type = 0;
  int32_t handle = -1;
};

// The line tables, one drop-file line a row so that each reads against the file it describes.
// clang-format off
constexpr LineItem kDoorSysItems[] = {
    {1, Item::kPort, Field::kComPort},
    {2, Item::kBaudIfPort, Field::kBaudRate},
    {4, Item::kCheckNumber, Field::kNode},
    {10, Item::kText, Field::kUserName},
    {15, Item::kNumber, Field::kSecurityLevel},
    {19, Item::kNumber, Field::kTimeLimit},
    {20, Item::kFlag, Field::kAnsiEnabled, "GR"},
};

constexpr LineItem kDorinfoItems[] = {
    {4, Item::kPort, Field::kComPort},
    {5, Item::kNumber, Field::kBaudRate},
    {7, Item::kFirstName},
    {8, Item::kLastName, Field::kUserName},
    {10, Item::kFlag, Field::kAnsiEnabled, "1"},
    {11, Item::kNumber, Field::kSecurityLevel},
    {12, Item::kNumber, Field::kTimeLimit},
};

constexpr LineItem kCallinfoItems[] = {
    {1, Item::kText, Field::kUserName},
    {2, Item::kSpeedCode, Field::kBaudRate},
    {4, Item::kNumber, Field::kSecurityLevel},
    {5, Item::kNumber, Field::kTimeLimit},
    {6, Item::kFlag, Field::kAnsiEnabled, "COLOR"},
    {29, Item::kPort, Field::kComPort},
    {35, Item::kCheckNumber},
};

constexpr LineItem kSfdoorsItems[] = {
    {2, Item::kText, Field::kUserName},
    {5, Item::kNumber, Field::kBaudRate},
    {6, Item::kNumber, Field::kComPort},
    {7, Item::kNumber, Field::kTimeLimit},
    {10, Item::kFlag, Field::kAnsiEnabled, "TRUE"},
    {11, Item::kNumber, Field::kSecurityLevel},
    {24, Item::kCheckNumber},
};

constexpr LineItem kChainItems[] = {
    {3, Item::kText, Field::kUserName},
    {11, Item::kNumber, Field::kSecurityLevel},
    {14, Item::kFlag, Field::kAnsiEnabled, "1"},
    {16, Item::kSeconds, Field::kTimeLimit},
    {20, Item::kNumber, Field::kBaudRate},
    {21, Item::kNumber, Field::kComPort},
};

constexpr LineItem kTribbsItems[] = {
    {2, Item::kText, Field::kUserName},
    {4, Item::kNumber, Field::kSecurityLevel},
    {6, Item::kFlag, Field::kAnsiEnabled, "Y"},
    {7, Item::kNumber, Field::kTimeLimit},
    {11, Item::kCheckNumber, Field::kNode},
    {12, Item::kNumber, Field::kComPort},
    {13, Item::kNumber, Field::kBaudRate},
};

constexpr LineItem kDoor32Items[] = {
    {1, Item::kCommType},
    {2, Item::kHandle},
    {3, Item::kNumber, Field::kBaudRate},
    {6, Item::kText, Field::kUserName},
    {7, Item::kAlias, Field::kUserName},
    {8, Item::kNumber, Field::kSecurityLevel},
    {9, Item::kNumber, Field::kTimeLimit},
    {10, Item::kEmulation, Field::kAnsiEnabled},
    {11, Item::kNode},
};
// clang-format on

// DOOR32.SYS comm types and the lines they name.
constexpr int32_t kCommLocal = 0;
constexpr int32_t kCommSerial = 1;
constexpr int32_t kCommTelnet = 2;

constexpr TextFormat kDoorSys{"door.sys", "door.sys", "DOOR.SYS", ReadErrorForm::kCouldNotRead,
                              kDoorSysItems};
constexpr TextFormat kDorinfo{"dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF",
                              ReadErrorForm::kReadingNoBang, kDorinfoItems};
constexpr TextFormat kCallinfo{"callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS",
                               ReadErrorForm::kReadingBang, kCallinfoItems};
constexpr TextFormat kSfdoors{"sfdoors.dat", "sfdoors.dat", "SFDOORS.DAT",
                              ReadErrorForm::kReadingBang, kSfdoorsItems};
constexpr TextFormat kChain{"CHAIN.TXT", "CHAIN.TXT", "CHAIN.TXT", ReadErrorForm::kReadingBang,
                            kChainItems};
constexpr TextFormat kTribbs{"tribbs.sys", "TRIBBS.SYS", "TRIBBS.SYS", ReadErrorForm::kReadingBang,
                             kTribbsItems};
constexpr TextFormat kDoor32{"door32.sys", "door32.sys", "DOOR32.SYS", ReadErrorForm::kReadingBang,
                             kDoor32Items};

// CALLINFO.BBS speed codes 0-5; any other code leaves local mode.
constexpr int32_t kSpeedCodes[] = {2400, 300, 1200, 9600, 19200, 0};

// The file as messages name it: a DOS folder upper-cased, a Linux one as the sysop wrote it.
std::string ShownPath(std::string_view drop_path, std::string_view name) {
  if (!IsLinuxDropPath(drop_path)) return UpperCase(drop_path) + std::string(name);
  std::string shown(drop_path);
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return shown + std::string(name);
}

// Levels and minutes are read in 32 bits and kept within the range of their 16-bit fields, so
// that no value a BBS writes wraps round to a negative limit.
constexpr int32_t kMaxField = 32767;

int16_t Clamped(int32_t value, int32_t low) {
  return static_cast<int16_t>(std::clamp(value, low, kMaxField));
}

DropFileError NotFound(std::string_view drop_path, std::string_view name) {
  return {DropFileErrorKind::kNotFound, " ERROR: " + ShownPath(drop_path, name) + " not found!"};
}

DropFileError CannotOpen(std::string_view drop_path, std::string_view name) {
  return {DropFileErrorKind::kCannotOpen,
          " ERROR opening file:  " + ShownPath(drop_path, name) + "!"};
}

DropFileError ReadError(std::string_view drop_path, std::string_view name, ReadErrorForm form) {
  const std::string shown = ShownPath(drop_path, name);
  switch (form) {
    case ReadErrorForm::kCouldNotRead:
      return {DropFileErrorKind::kReadError, " ERROR: Could not read from file: " + shown};
    case ReadErrorForm::kReadingNoBang:
      return {DropFileErrorKind::kReadError, " ERROR reading from file: " + shown};
    case ReadErrorForm::kReadingBang:
      break;
  }
  return {DropFileErrorKind::kReadError, " ERROR reading from file: " + shown + "!"};
}

void StoreNumber(DropFileFacts& facts, Field field, int32_t value) {
  switch (field) {
    case Field::kSecurityLevel:
      facts.security_level = Clamped(value, 0);
      break;
    case Field::kBaudRate:
      facts.baud_rate = value;
      break;
    case Field::kTimeLimit:
      facts.time_limit = Clamped(value, 0);
      break;
    case Field::kComPort:
      facts.com_port = Clamped(value, 0);
      break;
    case Field::kNode:
      facts.node = Clamped(value, 0);
      break;
    case Field::kNone:
    case Field::kUserName:
    case Field::kAnsiEnabled:
      break;
  }
}

// The existence probe of a drop file. A folder, FIFO or device in the file's place is there, but
// is no file the door can read: that is the file's read error, never a wait at its open.
std::optional<DropFileError> PresenceFault(const std::string& path, std::string_view drop_path,
                                           std::string_view name, ReadErrorForm form) {
  if (IsSpecialFile(path)) return ReadError(drop_path, name, form);
  if (!FileExists(path)) return NotFound(drop_path, name);
  return std::nullopt;
}

int16_t PortFromText(std::string_view text) {
  if (text.size() < 4 || text[3] < '0' || text[3] > '9') return 0;
  return static_cast<int16_t>(text[3] - '0');
}

// Reads one item; false when it failed (the facts stay as they are).
bool ReadItem(TextItemReader& in, const LineItem& item, ItemState& state, DropFileFacts& facts) {
  switch (item.item) {
    case Item::kText:
      facts.user_name = in.ReadText();
      break;
    case Item::kFirstName:
      state.first_name = in.ReadText();
      break;
    case Item::kLastName:
      facts.user_name = Clip255(state.first_name + " " + in.ReadText());
      break;
    case Item::kNode:
      facts.node = Clamped(ParseWholeNumber(TrimSpaces(in.ReadText())).value_or(0), 0);
      break;
    case Item::kAlias: {
      std::string alias = in.ReadText();
      if (!TrimSpaces(alias).empty()) facts.user_name = alias;
      break;
    }
    case Item::kPort:
      StoreNumber(facts, item.field, PortFromText(in.ReadText()));
      break;
    case Item::kFlag:
      facts.ansi_enabled = in.ReadText() == item.word;
      break;
    case Item::kSpeedCode: {
      int32_t code = ParseWholeNumber(in.ReadText()).value_or(0);
      facts.baud_rate =
          code >= 0 && code < static_cast<int32_t>(std::size(kSpeedCodes)) ? kSpeedCodes[code] : 0;
      break;
    }
    case Item::kBaudIfPort:
      if (facts.com_port.value_or(0) == 0) {
        in.SkipLine();
        facts.baud_rate = 0;
        break;
      }
      [[fallthrough]];
    case Item::kNumber:
    case Item::kCheckNumber:
    case Item::kSeconds:
    case Item::kCommType:
    case Item::kHandle:
    case Item::kEmulation: {
      std::optional<int32_t> value = in.ReadNumber();
      if (!value) return false;
      switch (item.item) {
        case Item::kSeconds:
          facts.time_limit = Clamped(*value / 60, 0);
          break;
        case Item::kCommType:
          state.comm_type = *value;
          break;
        case Item::kHandle:
          state.handle = *value;
          break;
        case Item::kEmulation:
          facts.ansi_enabled = *value >= 1;
          break;
        default:
          StoreNumber(facts, item.field, *value);
          break;
      }
      break;
    }
  }
  return !in.Failed();
}

// Every item's line must be in the file: a file that ends before the last line the door takes
// (an empty one, one cut short, one of NULs with no line end) is a read error, never a call with
// no name and no time. So is a number item that finds only blanks up to the end of the file.
struct TextFormatRead {
  DropFileRead read;
  ItemState state;
};

TextFormatRead ReadTextFormat(const TextFormat& format, std::string_view drop_path) {
  TextFormatRead result;
  DropFileRead& read = result.read;
  read.error = PresenceFault(FindDropFile(drop_path, format.tested_name), drop_path,
                             format.message_name, format.read_error);
  if (read.error) return result;
  bool special = false;
  std::FILE* file = OpenRegularFile(FindDropFile(drop_path, format.opened_name), &special);
  if (file == nullptr) {
    read.error = special ? ReadError(drop_path, format.message_name, format.read_error)
                         : CannotOpen(drop_path, format.message_name);
    return result;
  }
  TextItemReader in(file, true);
  int line = 1;  // the line the next read starts on, counted in reads
  bool ok = true;
  for (const LineItem& item : format.items) {
    for (; line < item.line; ++line) in.SkipLine();
    if (item.item == Item::kNode && in.AtEnd()) {
      // The node is the one line a file may leave off at its end (DOOR32.SYS's line 11).
      ++line;
      continue;
    }
    ok = !in.AtEnd() && ReadItem(in, item, result.state, read.facts) && !in.EndedBeforeNumber();
    ++line;
    if (!ok) break;
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) read.error = ReadError(drop_path, format.message_name, format.read_error);
  return result;
}

// ---- PCBoard ----

constexpr size_t kPcboardRecordSize = 128;
constexpr size_t kUsersRecordSize = 400;
constexpr size_t kPcbGraphicsOffset = 11;
constexpr size_t kPcbSpeedOffset = 18;
constexpr size_t kPcbSpeedSize = 5;
constexpr size_t kPcbUserRecordOffset = 23;
constexpr size_t kPcbNameOffset = 84;
constexpr size_t kPcbNameSize = 25;
constexpr size_t kPcbMinutesOffset = 109;
constexpr size_t kPcbPortOffset = 125;
constexpr size_t kUsersSecurityOffset = 107;

using PcboardRecord = std::array<uint8_t, kPcboardRecordSize>;

// A little-endian 16-bit number and a fixed-size text field of the PCBOARD.SYS record.
int16_t Int16At(const PcboardRecord& pcb, size_t offset) {
  return static_cast<int16_t>(pcb[offset] | (pcb[offset + 1] << 8));
}

std::string TextAt(const PcboardRecord& pcb, size_t offset, size_t size) {
  const std::span<const uint8_t> field = std::span(pcb).subspan(offset, size);
  return std::string(field.begin(), field.end());
}

// Every field read lies inside the record.
static_assert(kPcbGraphicsOffset < kPcboardRecordSize && kPcbPortOffset < kPcboardRecordSize);
static_assert(kPcbSpeedOffset + kPcbSpeedSize <= kPcboardRecordSize);
static_assert(kPcbUserRecordOffset + 2 <= kPcboardRecordSize);
static_assert(kPcbNameOffset + kPcbNameSize <= kPcboardRecordSize);
static_assert(kPcbMinutesOffset + 2 <= kPcboardRecordSize);
static_assert(kUsersSecurityOffset < kUsersRecordSize);

// Reads `size` bytes at `offset`; false on any failure, a short read included. Anything but a
// regular file in the file's place counts as opened and unreadable.
bool ReadRecord(const std::string& path, long offset, uint8_t* buffer, size_t size, bool* opened) {
  const FileStatus status =
      offset < 0 ? FileStatus{kDosReadError, "read"} : ReadAt(path, offset, buffer, size);
  *opened = status.dos_error != kDosFileNotFound && status.dos_error != kDosPathNotFound;
  return status.ok();
}

}  // namespace

DropFileRead ReadPcboardSys(std::string_view drop_path) {
  DropFileRead read;
  constexpr ReadErrorForm kForm = ReadErrorForm::kReadingBang;
  read.error =
      PresenceFault(FindDropFile(drop_path, "pcboard.sys"), drop_path, "PCBOARD.SYS", kForm);
  if (!read.error) {
    read.error = PresenceFault(FindDropFile(drop_path, "USERS"), drop_path, "USERS", kForm);
  }
  if (read.error) return read;

  PcboardRecord pcb{};
  bool opened = false;
  if (!ReadRecord(FindDropFile(drop_path, "pcboard.sys"), 0, pcb.data(), pcb.size(), &opened)) {
    read.error =
        opened ? ReadError(drop_path, "PCBOARD.SYS", kForm) : CannotOpen(drop_path, "PCBOARD.SYS");
    return read;
  }

  std::array<uint8_t, kUsersRecordSize> user{};
  long record = Int16At(pcb, kPcbUserRecordOffset);
  if (!ReadRecord(FindDropFile(drop_path, "users"), (record - 1) * long{kUsersRecordSize},
                  user.data(), user.size(), &opened)) {
    read.error = opened ? ReadError(drop_path, "USERS", kForm) : CannotOpen(drop_path, "USERS");
    return read;
  }

  DropFileFacts& facts = read.facts;
  facts.com_port = static_cast<int16_t>(pcb[kPcbPortOffset] - '0');
  facts.baud_rate =
      ParseWholeNumber(TrimSpaces(TextAt(pcb, kPcbSpeedOffset, kPcbSpeedSize))).value_or(0);
  facts.user_name = TrimSpaces(TextAt(pcb, kPcbNameOffset, kPcbNameSize));
  facts.ansi_enabled = pcb[kPcbGraphicsOffset] == 'Y';
  facts.security_level = user[kUsersSecurityOffset];
  facts.time_limit = Clamped(Int16At(pcb, kPcbMinutesOffset), 0);
  return read;
}

DropFileRead ReadDoorSys(std::string_view drop_path) {
  return ReadTextFormat(kDoorSys, drop_path).read;
}
DropFileRead ReadSfdoorsDat(std::string_view drop_path) {
  return ReadTextFormat(kSfdoors, drop_path).read;
}
DropFileRead ReadDorinfoDef(std::string_view drop_path) {
  return ReadTextFormat(kDorinfo, drop_path).read;
}
DropFileRead ReadCallinfoBbs(std::string_view drop_path) {
  return ReadTextFormat(kCallinfo, drop_path).read;
}
DropFileRead ReadTribbsSys(std::string_view drop_path) {
  return ReadTextFormat(kTribbs, drop_path).read;
}
DropFileRead ReadChainTxt(std::string_view drop_path) {
  return ReadTextFormat(kChain, drop_path).read;
}

// A DOOR32.SYS call has no COM port: its line is the comm type and handle. A local one has no
// speed either.
DropFileRead ReadDoor32Sys(std::string_view drop_path) {
  auto [read, state] = ReadTextFormat(kDoor32, drop_path);
  if (read.error) return read;
  if (state.comm_type < kCommLocal || state.comm_type > kCommTelnet) {
    read.error = ReadError(drop_path, kDoor32.message_name, kDoor32.read_error);
    return read;
  }
  read.facts.com_port = 0;
  read.facts.line = DropFileFacts::Door32Line{state.comm_type, state.handle};
  if (state.comm_type == kCommLocal) read.facts.baud_rate = 0;
  return read;
}

std::string Door32LineName(int32_t comm_type, int32_t handle) {
  switch (comm_type) {
    case kCommSerial:
      return handle >= 0 ? "fd:" + IntToText(handle) : "";
    case kCommTelnet:
      return DescriptorOpen(handle) ? "fd:" + IntToText(handle) : "stdio";
    default:
      return "";
  }
}

std::optional<std::string> PeekDoor32Line(std::string_view dos_dir) {
  bool special = false;
  std::FILE* file = OpenRegularFile(FindDropFile(dos_dir, "door32.sys"), &special);
  if (file == nullptr) return std::nullopt;
  TextItemReader in(file);
  std::optional<int32_t> comm_type = in.ReadNumber();
  std::optional<int32_t> handle = in.ReadNumber();
  std::fclose(file);
  if (!comm_type || !handle) return std::nullopt;
  return Door32LineName(*comm_type, *handle);
}

namespace {

struct Keyword {
  std::string_view keyword;
  DropFileReader reader;
};

constexpr Keyword kKeywords[] = {
    {"GAP", ReadDoorSys},     {"PCB", ReadPcboardSys},   {"SF", ReadSfdoorsDat},
    {"RBBS", ReadDorinfoDef}, {"WC", ReadCallinfoBbs},   {"TRIBBS", ReadTribbsSys},
    {"WWIV", ReadChainTxt},   {"DOOR32", ReadDoor32Sys},
};

}  // namespace

bool IsLinuxDropPath(std::string_view drop_path) {
  return drop_path.find('/') != std::string_view::npos;
}

std::string DropFolderWithSeparator(std::string_view drop_path) {
  std::string folder(drop_path);
  if (IsLinuxDropPath(folder)) {
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.back() != '/') folder.push_back('/');
    return folder;
  }
  if (folder.empty() || folder.back() != '\\') folder.push_back('\\');
  return folder;
}

DropFileReader FindDropFileReader(std::string_view keyword) {
  for (const Keyword& k : kKeywords) {
    if (k.keyword == keyword) return k.reader;
  }
  return nullptr;
}

}  // namespace bk
