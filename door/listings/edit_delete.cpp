// Editing and deleting listings, with the rights of owner, other caller and sysop. Both start
// with a board-name search and offer each match as a card with a yes/no question; the first
// listing acted on ends the scan.
#include "door/listings/edit_delete.h"

#include <string>
#include <string_view>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/entry_form.h"
#include "door/listings/listing_card.h"
#include "door/listings/main_menu.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/runtime/text.h"
#include "door/screens/screens.h"

namespace bk {
namespace {

constexpr int kEditSearchLength = 11;
constexpr int kDeleteSearchLength = 30;

// What one run of E or D offers and what an offered listing's answer does.
struct ScanFeature {
  int search_length;
  bool (*offered)(const ListingRecord& listing);
  // Shows the card and asks; true when the listing was acted on and the scan ends.
  bool (*confirm)();
};

// Only live listings are offered for editing; deletion offers every match and tells the
// deleted ones apart itself.
bool OfferedForEdit(const ListingRecord& l) {
  return l.Status == kStatusEntered || l.Status == kStatusBuiltIn;
}
bool OfferedForDelete(const ListingRecord&) { return true; }

bool AskYesNo(std::string_view question) {
  WritePieces({{Ink::kField, question}});
  WriteYesNoTail();
  if (GetChoice("YN") == 'N') {
    EchoChoice("No");
    return false;
  }
  EchoChoice("Yes");
  return true;
}

bool EditConfirm() {
  PauseAfterCard = false;
  ShowListingCard();
  if (!AskYesNo("Edit this Entry ")) return false;
  if (!EditRightsTest()) return false;
  EditListingForm();
  return true;
}

bool DeleteConfirm() {
  ShowListingCard();
  if (!AskYesNo("Delete this Entry ")) return false;
  if (!DeleteRightsTest()) return false;
  BlankListing(CurrentListing);
  WriteListing(CurrentListing);
  EntryDeletedBox();
  return true;
}

constexpr ScanFeature kEditFeature = {kEditSearchLength, OfferedForEdit, EditConfirm};
constexpr ScanFeature kDeleteFeature = {kDeleteSearchLength, OfferedForDelete, DeleteConfirm};

// The search text, typed behind the prompt of the current look; empty to quit.
std::string AskSearchText(int length) {
  if (ExtendedAnsiActive) {
    SearchPromptBox();
    SetColor(1, 7);
    GotoXY(15, 5);
    DoorWrite("Enter string for board name search \xAF\xAF\xAF ");
    SetColor(15, 7);
  } else {
    WritePieces({{Ink::kField, "            Enter string for board name search"},
                 {Ink::kWhite, "("},
                 {Ink::kField, "ENTER to quit"},
                 {Ink::kWhite, ") : "}});
    UseUserInputColor();
  }
  std::string text;
  ReadLine(text, length);
  return text;
}

void RunScanFeature(const ScanFeature& feature) {
  ClearScreen();
  std::string wanted = AskSearchText(feature.search_length);
  if (wanted.empty()) return;
  wanted = UpperCase(wanted);
  bool matched = false;
  CountListings();
  const int16_t count = ListingCount;
  for (ScanPosition = 1; ScanPosition <= count; ++ScanPosition) {
    ReadListing(ScanPosition, CurrentListing);
    // The listing is written back where it was read, whatever its own RecordNumber says, so a
    // damaged number can never make an edit or a deletion overwrite another listing.
    CurrentListing.RecordNumber = ScanPosition;
    if (UpperCase(CurrentListing.BoardName).find(wanted) == std::string::npos) continue;
    if (!feature.offered(CurrentListing)) continue;
    matched = true;
    if (feature.confirm()) {
      ScanPosition = ListingCount;
      break;
    }
  }
  if (!matched) NoMatchesBox();
}

}  // namespace

void EditListing() { RunScanFeature(kEditFeature); }

void DeleteListing() {
  PauseAfterCard = false;
  RunScanFeature(kDeleteFeature);
}

void RefusalNotice() {
  if (ExtendedAnsiActive) {
    NotAuthorizedBox();
    return;
  }
  UseAccentColor();
  DoorNewLine();
  DoorWriteLn(CenterText("              Sorry, you aren't authorized to do this!"));
  Delay(1000);
}

bool OwnsListing(const ListingRecord& listing) {
  return ProperCase(listing.InfoBy) == ProperCase(Call.UserName);
}

bool EditRightsTest() {
  const bool authorised = IsSysop || OwnsListing(CurrentListing);
  if (!authorised) NotYoursBox();
  // The first three records are the sysop's alone, whoever entered them.
  if (CurrentListing.RecordNumber >= 1 && CurrentListing.RecordNumber <= 3) {
    if (!IsSysop) {
      RefusalNotice();
      return false;
    }
    return true;
  }
  return authorised;
}

bool DeleteRightsTest() {
  switch (CurrentListing.Status) {
    case kStatusBuiltIn:
      RefusalNotice();
      return false;
    case kStatusEntered:
      if (IsSysop || OwnsListing(CurrentListing)) return true;
      NotYoursBox();
      return false;
    default:
      DoorNewLine();
      UseAccentColor();
      DoorWriteLn(CenterText("Already Deleted"));
      Delay(500);
      return false;
  }
}

void BlankListing(ListingRecord& l) {
  l.Status = kStatusDeleted;
  for (std::string* text :
       {&l.BoardName, &l.SysopName, &l.City, &l.State, &l.PhoneText, &l.SpareText, &l.OnlineStorage,
        &l.BaudText, &l.Hours, &l.PayRate, &l.Support, &l.SoftwareName, &l.Networks, &l.InfoBy}) {
    text->clear();
  }
  for (std::string& line : l.Comment) line.clear();
  l.AreaCode = "111";
  l.Exchange = "111";
  l.LastFour = "0000";
  l.Nodes = 1;
  l.SpareNumber = 0;
  l.MinBaud = 300;
  l.MaxBaud = 300;
  l.PayRequired = 0;
}

}  // namespace bk
