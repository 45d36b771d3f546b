// Ads: a listing's file in ADS\, sent to the caller from the Continue prompt and received from the
// caller during an add or from the entry form. Only a plain file name ever reaches a command
// line, so no stored or typed name can point outside ADS\ or pass for a program option.
#include "door/listings/ads.h"

#include <string>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/list_download.h"
#include "door/listings/listings_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"
#include "platform/files.h"

namespace bk {
namespace {

constexpr std::string_view kAdFolder = " ADS\\";
constexpr int kMaxNameLength = 12;
static_assert(kMaxNameLength <= kMaxText);
constexpr std::string_view kNamePrompt = "Enter the name of the file \xaf ";

ListingRecord& AdScanBuffer = Listings.ad_scan_buffer;

bool PlainNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Five line ends, then the centred text in light red, then the pause.
void RefuseName(std::string_view text, int ms) {
  for (int i = 0; i < 5; ++i) DoorNewLine();
  SetLightRed();
  DoorWriteLn(CenterText(text));
  Delay(ms);
}

std::string AskAdName() {
  if (ExtendedAnsiActive()) {
    WaitBox();
    DoorNewLine();
    DoorNewLine();
    SetCyan();
    DoorWriteLn(CenterText("[ENTER] to abort"));
    GotoXY(32 - static_cast<int>(kNamePrompt.size()) / 2, 6);
    SetColor(1, 7);
    DoorWrite(kNamePrompt);
  } else {
    ClearScreen();
    SetCyan();
    DoorWriteLn(CenterText("[ENTER] to abort"));
    UseMenuDescriptionColor();
    DoorWrite(kNamePrompt);
    UseUserInputColor();
  }
  std::string name;
  ReadLine(name, kMaxNameLength);
  return name;
}

// Scans every record, deleted ones and the listing's own stored copy included; the notice comes
// once for each record that holds the name.
bool AdNameInUse(const std::string& name) {
  const std::string wanted = UpperCase(name);
  bool in_use = false;
  CountListings(Env.working_folder);
  for (int n = 1; n <= ListingCount; ++n) {
    ReadListing(Env.working_folder, n, AdScanBuffer);
    if (UpperCase(AdScanBuffer.AdFile) != wanted) continue;
    RefuseName("That filename is already in use, please use another", 2000);
    in_use = true;
  }
  return in_use;
}

// The ad's file is in ADS\ (a listing may name one that was never uploaded or was removed).
bool AdFileExists(const std::string& name) {
  return FileExists(ResolvePath(Env.working_folder, "ADS\\" + name));
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  const size_t point = name.find('.');
  const std::string_view base = name.substr(0, point);
  if (base.empty() || base.size() > 8) return false;
  if (base[0] == '_' || base[0] == '-') return false;
  for (char c : base) {
    if (!PlainNameChar(c)) return false;
  }
  if (point == std::string_view::npos) return true;
  const std::string_view ext = name.substr(point + 1);
  if (ext.empty() || ext.size() > 3) return false;
  for (char c : ext) {
    if (!PlainNameChar(c)) return false;
  }
  return true;
}

void DownloadAd() {
  // A name that is not a plain file name (an old or imported record) is no ad to send, and a
  // file that is not there would only start a transfer that can never begin.
  if (!HasAd(CurrentListing) || !IsPlainFileName(CurrentListing.AdFile) ||
      !AdFileExists(CurrentListing.AdFile)) {
    DoorNewLine();
    DoorWriteLn("No ad available to download!");
    Delay(1000);
    return;
  }
  const ProtocolPick pick = ProtocolChoice(TransferDirection::kSend);
  if (pick.entry == 0) return;
  SendAdFile(pick);
}

void UploadAd(ListingRecord& l) {
  const ProtocolPick pick = ProtocolChoice(TransferDirection::kReceive);
  if (pick.entry == 0) {
    if (pick.quit) l.AdFile.clear();
    return;
  }
  ReceiveAdFile(l, pick);
}

void SendAdFile(const ProtocolPick& pick) {
  ClearScreen();
  DoorNewLine();
  DoorNewLine();
  if (!IsPlainFileName(CurrentListing.AdFile)) return;
  const int status =
      RunProgram(pick.program, pick.command + std::string(kAdFolder) + CurrentListing.AdFile,
                 Env.working_folder);
  if (status != 0) {
    TransferFailed("sending the ad of record " + IntToText(CurrentListing.RecordNumber),
                   ProgramOutcome(status), pick.program, pick.command);
  }
}

void ReceiveAdFile(ListingRecord& l, const ProtocolPick& pick) {
  std::string name;
  while (true) {
    name = AskAdName();
    if (name.find('*') != std::string::npos) {
      RefuseName("WildCards NOT Allowed!!!", 1000);
      continue;
    }
    if (name.empty()) {
      ClearScreen();
      return;
    }
    if (!IsPlainFileName(name)) {
      RefuseName("Please use a plain filename, like MYBBS.ZIP", 1000);
      continue;
    }
    if (!AdNameInUse(name)) break;
  }
  // The name is stored before the transfer starts, whatever the transfer then does.
  l.AdFile = UpperCase(name);
  WriteListing(Env.working_folder, l);
  for (int i = 0; i < 5; ++i) DoorNewLine();
  const int status = RunProgram(pick.program, pick.command + std::string(kAdFolder) + l.AdFile,
                                Env.working_folder);
  // The listing names the ad file; the upload failed when the program did, or when that file
  // is not there after it.
  if (status != 0 || !AdFileExists(l.AdFile)) {
    const std::string why = status != 0 ? ProgramOutcome(status) : "no file arrived";
    TransferFailed("receiving the ad of record " + IntToText(l.RecordNumber), why, pick.program,
                   pick.command);
  }
  ClearScreen();
}

}  // namespace bk
