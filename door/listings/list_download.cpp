// The list download: every live listing written to Bkeep.Lst, packed by the sysop's archiver and
// sent by the chosen protocol program. Also the protocol choice and the run of an outside program,
// which the ads share.
#include "door/listings/list_download.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/protocol_table.h"
#include "door/data/record_file.h"
#include "door/data/services_store.h"
#include "door/listings/leftovers.h"
#include "door/listings/service_rows.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/output.h"
#include "door/runtime/program_path.h"
#include "door/runtime/prompts.h"
#include "door/runtime/serial_port.h"
#include "door/runtime/sysop_terminal.h"
#include "door/screens/color_roles.h"
#include "door/screens/plain_menu.h"
#include "door/screens/screens.h"
#include "generated/version.h"
#include "platform/files.h"
#include "tools/directory/directory_formats.h"

namespace bk {

namespace {

constexpr const char* kListFileName = "Bkeep.Lst";
constexpr std::string_view kEol = "\r\n";
constexpr char kDoubleBar = static_cast<char>(205);
constexpr char kDoubleSide = static_cast<char>(186);
// The export goes to the file in pieces of about this size, each one positioned write.
constexpr size_t kWriteChunk = 64 * 1024;

// The quiet that ends a transfer's tail (10 ticks, about half a second), and the most the door
// waits for it (about five seconds).
constexpr uint32_t kQuietTicks = 10;
constexpr uint32_t kMostDiscardTicks = 91;
constexpr int kDiscardSliceMs = 50;
constexpr int kTransferFailedPauseMs = 2000;

constexpr std::string_view kTitleLead = "BBSList created with BoardKeep v";
constexpr std::string_view kCreditsLine = "A list of bulletin boards, kept by their callers";

// The protocol question's keys.
struct ChoiceKey {
  char key;
  const char* echo;  // nullptr: no echo and no wait
  int entry;
  bool quit;
};
constexpr ChoiceKey kChoiceKeys[] = {
    {'A', "XModem", 1, false}, {'B', "YModem", 2, false},    {'C', "YModem-G", 3, false},
    {'D', "ZModem", 4, false}, {'?', "Show Menu", 0, false}, {'Q', "Quit", 0, true},
    {'Z', nullptr, 0, false},
};
// The list download's key for SyncTERM's dialing directory.
constexpr char kDirectoryKey = 'S';

// A frame line: corner, `inner` double bars, corner.
std::string FrameLine(char left, char right, size_t inner = 76) {
  return left + std::string(inner, kDoubleBar) + right;
}

std::string FramedText(std::string_view text) {
  const size_t left = text.size() < 76 ? (76 - text.size()) / 2 : 0;
  const size_t right = text.size() + left < 76 ? 76 - text.size() - left : 0;
  return kDoubleSide + std::string(left, ' ') + std::string(text) + std::string(right, ' ') +
         kDoubleSide;
}

void AddLine(std::string& out, std::string_view line) {
  out += line;
  out += kEol;
}

std::string ListHeader() {
  std::string out;
  const std::string blank = kDoubleSide + std::string(76, ' ') + kDoubleSide;
  AddLine(out, FrameLine(static_cast<char>(201), static_cast<char>(187)));
  AddLine(out, blank);
  AddLine(out, kDoubleSide + std::string(20, ' ') + std::string(kTitleLead) + kVersion +
                   std::string(21, ' ') + kDoubleSide);
  AddLine(out, FramedText(kCreditsLine));
  AddLine(out, blank);
  AddLine(out, FrameLine(static_cast<char>(200), static_cast<char>(188)));
  AddLine(out, "");
  AddLine(out, std::string(78, kDoubleBar));
  return out;
}

void AddListingLines(std::string& out, const ListingRecord& listing) {
  // The file is read on the caller's terminal too: no text from a record brings a control byte.
  const ListingRecord l = PrintableListing(listing);
  const std::string rule(78, kDoubleBar);
  AddLine(out, "BBSName        : " + l.BoardName);
  AddLine(out, "Number         : " + l.PhoneText);
  AddLine(out, "Nodes          : " + IntToText(l.Nodes));
  AddLine(out, "City, State    : " + l.City + ", " + l.State);
  AddLine(out, "Hours          : " + l.Hours);
  AddLine(out, "Baud Range     : " + l.BaudText);
  AddLine(out, "Online Storage : " + l.OnlineStorage);
  AddLine(out, "Network(s)     : " + l.Networks);
  AddLine(out, "Sysop Name     : " + l.SysopName);
  AddLine(out, "BBS Software   : " + l.SoftwareName);
  AddLine(out, "Pay Rate(s)    : " + (l.PayRequired == 1 ? l.PayRate : std::string("Free Access")));
  AddLine(out, "System Support : " + l.Support);
  AddLine(out, "Comments       : ");
  for (const std::string& comment : l.Comment) {
    if (!comment.empty()) AddLine(out, CenterText(comment));
  }
  AddLine(out, "Attached File  : " + (HasAd(l) ? l.AdFile : std::string("None!")));
  AddLine(out, "Info By        : " + l.InfoBy);
  AddLine(out, rule);
  AddLine(out, "");
  AddLine(out, rule);
}

// Appends `text` to the list file at `offset`, ending the program on any failure.
void WriteListPiece(const std::string& path, int64_t& offset, std::string& text) {
  if (text.empty()) return;
  EndOnFileError(kListFileName, WriteAt(path, offset, text.data(), text.size()));
  offset += static_cast<int64_t>(text.size());
  text.clear();
}

// One notice of the download: the art look writes into the wait box; the plain look frames it.
struct Notice {
  std::string_view art_text;
  int art_cursor_row;
  std::string_view plain_lead;
  std::string_view plain_text;
};
constexpr Notice kZipNotice = {"Please Hold, Zipping File", 14, "                     \xba      ",
                               "Please Hold, Zipping File    "};
constexpr Notice kReceiveNotice = {"Prepare to Receive BBSLIST.ZIP", 15,
                                   "                     \xba   ",
                                   "Prepare to Recieve BBSLIST.ZIP  "};

void ShowNotice(const Notice& notice) {
  if (ExtendedAnsiActive()) {
    WaitBox();
    SetColor(1, 7);
    GotoXY(38 - static_cast<int>(notice.art_text.size()) / 2, 6);
    DoorWrite(notice.art_text);
    GotoXY(1, notice.art_cursor_row);
    return;
  }
  const std::string indent(21, ' ');
  UseBoxLineColor();
  DoorWriteLn(indent + FrameLine(static_cast<char>(201), static_cast<char>(187), 35));
  UseBoxLineColor();
  DoorWrite(notice.plain_lead);
  UseMenuDescriptionColor();
  DoorWrite(notice.plain_text);
  UseBoxLineColor();
  DoorWriteLn(std::string(1, kDoubleSide));
  DoorWriteLn(indent + FrameLine(static_cast<char>(200), static_cast<char>(188), 35));
  DoorNewLine();
  DoorNewLine();
}

// The parameter string as arguments: split on blanks, nothing interpreted.
std::vector<std::string> SplitOnBlanks(std::string_view params) {
  std::vector<std::string> args;
  size_t at = 0;
  while (at < params.size()) {
    const size_t start = params.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = params.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = params.size();
    args.emplace_back(params.substr(start, end - start));
    at = end;
  }
  return args;
}

// What reaches the door from the caller while the program runs and after it has ended is the
// tail of the transfer (a receiver's repeated headers and acknowledgements), not typing: it is
// dropped until the line has been quiet a moment, so that none of it answers the door's next
// question. What the door had taken in before the program started stays in the ring.
void DiscardTransferTail() {
  Clock* clock = Env.clock;
  if (clock == nullptr) return;
  const uint32_t start = clock->Ticks();
  uint32_t last_byte = start;
  while (CarrierPresent() && clock->Ticks() - last_byte < kQuietTicks &&
         clock->Ticks() - start < kMostDiscardTicks) {
    if (DropUnreceivedInput() > 0) last_byte = clock->Ticks();
    clock->WaitForInput({LineInputFd()}, kDiscardSliceMs);
  }
  DropUnreceivedInput();
}

// A folder of this run's own inside the working folder for the list and its archive, so that
// nodes downloading at the same moment never share them; removed with everything in it when
// the download ends, however it ends. Its lock file tells a later start whether its owner is
// gone (a node killed during the download).
class ListFolder {
 public:
  ListFolder() {
    std::string name = PathInFolder(Env.working_folder, "BKXXXXXX");
    if (mkdtemp(name.data()) == nullptr) {
      EndOnFileError(kListFileName, {DosErrorFromErrno(errno, true), "create"});
    }
    name_ = name;
    owner_ = std::make_unique<FolderOwner>(name_);
  }
  ~ListFolder() {
    std::error_code err;
    std::filesystem::remove_all(name_, err);
  }
  ListFolder(const ListFolder&) = delete;
  ListFolder& operator=(const ListFolder&) = delete;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<FolderOwner> owner_;  // released only once the folder is gone
};

// The programs start in the list's folder, where the command lines name their files; a folder
// they could not start in ends the download before either runs.
void EndUnlessReachable(const std::string& folder) {
  const FileStatus status = ProbeFolder(folder);
  if (!status.ok()) EndOnFileError(kListFileName, {status.dos_error, "open"});
}

// A program's path as the working folder resolves it, made absolute so that it still holds
// from another folder.
std::string ProgramFromHere(const std::string& path) {
  const std::string resolved = ResolvePath(Env.working_folder, path);
  std::error_code err;
  const std::filesystem::path absolute = std::filesystem::absolute(resolved, err);
  return err ? resolved : absolute.string();
}

}  // namespace

void DownloadList() {
  const ListFolder folder;
  ExportList(folder.Name());
  ProtocolPick pick = ProtocolChoice(TransferDirection::kSend, InternetRowsOn());
  std::string list = "bkeep.lst";
  if (pick.directory) {
    // The directory is made now and the protocol asked again; the archive then holds it alone.
    ExportSyncTermList(folder.Name());
    list = kSyncTermListName;
    pick = ProtocolChoice(TransferDirection::kSend);
  }
  if (pick.entry == 0) return;
  SendList(folder.Name(), pick, list);
}

void ExportSyncTermList(const std::string& folder) {
  CountListings(Env.working_folder);
  // Every service in one read of the store; a listing whose row the store cannot vouch for
  // (another board's, or a store that cannot be read) gives no section.
  const AllServices all = ReadAllServices(Env.working_folder);
  std::vector<DirectoryBoard> boards;
  ListingScan scan(Env.working_folder, ListingCount);
  for (int32_t n = 1; n <= scan.Count(); ++n) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(n));
    if (record == nullptr) break;
    if (RawStatus(*record) == kStatusDeleted) continue;
    ListingRecord listing = DecodeListing(*record);
    listing.RecordNumber = static_cast<int16_t>(n);
    const ServicesRead read = all.For(listing);
    if (read.known != ServicesKnown::kKnown) continue;
    boards.push_back(DirectoryBoardFor(listing, read.services));
  }
  const std::string path = PathInFolder(folder, kSyncTermListName);
  std::error_code err;
  if (std::filesystem::exists(std::filesystem::symlink_status(path, err))) {
    EndOnFileError(kSyncTermListName, EraseFile(path));
  }
  EndOnFileError(kSyncTermListName, CreateEmpty(path));
  std::string text = WriteSyncTermList(boards);
  int64_t offset = 0;
  if (!text.empty()) {
    EndOnFileError(kSyncTermListName, WriteAt(path, offset, text.data(), text.size()));
  }
}

void ExportList(const std::string& folder) {
  CountListings(Env.working_folder);
  // An old list goes first, whatever its letter case, so that the new one is made anew under
  // the name the archiver's command line gives it; something there that is no file ends the door.
  const std::string old = DataFilePath(folder, kListFileName);
  std::error_code err;
  if (std::filesystem::exists(std::filesystem::symlink_status(old, err))) {
    EndOnFileError(kListFileName, EraseFile(old));
  }
  const std::string path = PathInFolder(folder, kListFileName);
  EndOnFileError(kListFileName, CreateEmpty(path));
  int64_t offset = 0;
  std::string text = ListHeader();
  ListingScan scan(Env.working_folder, ListingCount);
  for (int32_t n = 1; n <= scan.Count(); ++n) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(n));
    if (record == nullptr) break;
    if (RawStatus(*record) == kStatusDeleted) continue;
    AddListingLines(text, DecodeListing(*record));
    if (text.size() >= kWriteChunk) WriteListPiece(path, offset, text);
  }
  WriteListPiece(path, offset, text);
}

ProtocolPick ProtocolChoice(TransferDirection direction, bool offer_directory) {
  if (offer_directory) {
    ProtocolChoiceWithDirectoryScreen();
  } else {
    ProtocolChoiceScreen();
  }
  if (ExtendedAnsiActive()) {
    SetWhiteOnGray();
  } else {
    WritePlainWhichPrompt();
  }
  const char key = GetChoice(offer_directory ? "ABCDQ?ZS" : "ABCDQ?Z");
  ProtocolPick pick;
  if (key == kDirectoryKey) {
    EchoChoice("SyncTERM List");
    pick.directory = true;
    return pick;
  }
  for (const ChoiceKey& choice : kChoiceKeys) {
    if (choice.key != key) continue;
    if (choice.echo != nullptr) EchoChoice(choice.echo);
    pick.entry = choice.entry;
    pick.quit = choice.quit;
  }
  if (pick.entry != 0) {
    const ProtocolEntry& entry = Protocols.Protocol[pick.entry - 1];
    pick.program = entry.Path;
    pick.command = direction == TransferDirection::kSend ? entry.SendCommand : entry.ReceiveCommand;
  }
  return pick;
}

void SendList(const std::string& folder, const ProtocolPick& pick, const std::string& list) {
  ClearScreen();
  const std::string archiver = ProgramFromHere(Protocols.ArchiverPath);
  const std::string protocol = ProgramFromHere(pick.program);
  EndUnlessReachable(folder);
  ShowNotice(kZipNotice);
  // A failed archiver is only logged: the send still runs, and fails itself when it finds no
  // archive to send.
  const int packed = RunProgram(archiver, Protocols.ArchiverCommand + " bbslist " + list, folder);
  if (packed != 0) {
    DoorLog(LogKind::kTransferFailed, "packing the list failed (" + ProgramOutcome(packed) + "): " +
                                          Protocols.ArchiverPath + " " + Protocols.ArchiverCommand);
  }
  ShowNotice(kReceiveNotice);
  const int sent = RunProgram(protocol, pick.command + " bbslist.zip", folder);
  if (sent != 0) {
    TransferFailed("sending the list", ProgramOutcome(sent), pick.program, pick.command);
  }
}

std::string ProgramOutcome(int status) {
  return status < 0 ? std::string("could not be started") : "exit status " + IntToText(status);
}

void TransferFailed(std::string_view what, std::string_view why, const std::string& program,
                    const std::string& command) {
  DoorLog(LogKind::kTransferFailed,
          std::string(what) + " failed (" + std::string(why) + "): " + program + " " + command);
  DoorNewLine();
  SetLightRed();
  DoorWriteLn(CenterText(kTransferFailedText));
  Delay(kTransferFailedPauseMs);
}

int RunProgram(const std::string& path, const std::string& params, const std::string& folder) {
  if (Env.programs == nullptr) return -1;
  // The sysop sees the screen as the caller last saw it while the program runs.
  if (Env.console != nullptr) Env.console->Present(LocalScreen);
  const std::string program = ProgramFilePath(path);
  const std::vector<std::string> args = SplitOnBlanks(params);
  int status = -1;
  if (RemoteMode()) {
    {
      // A telnet line gives the program a pty, pumped to the socket until `line` is released.
      const std::unique_ptr<ChildLine> line = OpenLineForChild();
      status = Env.programs->Run(program, args, line != nullptr ? line->Fd() : -1, folder);
    }
    DiscardTransferTail();
  } else {
    status = RunOnSysopTerminal(program, args, {}, folder);
  }
  return status;
}

}  // namespace bk
