// Editing and deleting listings, with the rights of owner, other caller and sysop. Both start
// with a board-name search and offer each match as a card with a yes/no question; the first
// listing acted on ends the scan.
#include "door/listings/edit_delete.h"

#include <string>
#include <string_view>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/services_store.h"
#include "door/listings/add_listing.h"
#include "door/listings/entry_form.h"
#include "door/listings/listing_card.h"
#include "door/listings/listings_state.h"
#include "door/listings/service_rows.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"

namespace bk {
namespace {

namespace L = listing_layout;

constexpr int kEditSearchLength = 11;
constexpr int kDeleteSearchLength = 30;

// What one run of E or D offers and what an offered listing's answer does.
struct ScanFeature {
  int search_length;
  bool (*offered)(const ListingRecord& listing);
  // Shows the card and asks; true when the listing was acted on and the scan ends.
  bool (*confirm)();
};

ListingRecord& Chosen = Listings.chosen;

// Only live listings are offered for editing; deletion offers every match and tells the
// deleted ones apart itself.
bool OfferedForEdit(const ListingRecord& l) { return EffectiveStatus(l.Status) != kStatusDeleted; }
bool OfferedForDelete(const ListingRecord&) { return true; }

// One line, and the menu goes on; the log names the record and what was refused (`what`: "edit",
// "ad upload", "deletion").
void ChangedNotice(std::string_view what) {
  DoorLog(LogKind::kRefusedSave, std::string(what) + " of record " +
                                     IntToText(Chosen.RecordNumber) +
                                     " refused: " + kChangedOnAnotherNode);
  DoorNewLine();
  UseAccentColor();
  DoorWriteLn(kChangedOnAnotherNode);
  Delay(1000);
}

// The listing other than the chosen one that already has the number `listing` was changed to,
// or 0. A number kept as it was is never refused, even where an older listing shares it, so
// such a listing can still be edited. ListingCount is counted afresh.
int16_t TakenNumber(const ListingRecord& listing) {
  if (listing.PhoneText == Chosen.PhoneText) return 0;
  // Numberless listings are no duplicates while the Internet rows are on (the add's rule).
  if (InternetRowsOn() && !HasPhoneNumber(listing)) return 0;
  CountListings(Env.working_folder);
  return ListingWithNumber(listing.PhoneText, Chosen.RecordNumber);
}

// The notice for a checked write of `what` that wrote nothing; true when it wrote.
bool NoticeUnlessWritten(CheckedWrite write, std::string_view what) {
  if (write == CheckedWrite::kChanged) ChangedNotice(what);
  if (write == CheckedWrite::kBusy) BusyNotice();
  return write == CheckedWrite::kWritten;
}

// The listing's services as the caller chose them, beside Chosen; the save goes on only while
// the store still says the same.
void ReadChosenServices() {
  ChosenServices = ReadServices(Env.working_folder, Chosen);
  CurrentServices = ChosenServices.services;
}

bool ServicesUnchanged() { return ReadServices(Env.working_folder, Chosen) == ChosenServices; }

// After `saved` was written over Chosen, under the same lock: its services, tied to it as it is
// now. Nothing is written when neither the services nor the listing's identity changed, nor
// when the store could not say what the listing had and none were typed (its row stays as it
// is, and stays unknown).
void SaveChosenServices(const ListingRecord& saved) {
  const bool same_tie = ListingTie(saved) == ListingTie(Chosen);
  if (same_tie && CurrentServices == ChosenServices.services) return;
  if (ChosenServices.known == ServicesKnown::kUnknown && CurrentServices.Empty()) return;
  TestKillPoint("services-write");
  if (WriteServices(Env.working_folder, saved, CurrentServices)) {
    ChosenServices = {CurrentServices.Empty() ? ServicesKnown::kNone : ServicesKnown::kKnown,
                      CurrentServices};
  }
}

// The edit's writes: the save only over the listing as chosen, and never with a number another
// listing has, as for an add. An ad upload writes the listing as soon as its name is accepted,
// so it too goes ahead only while the listing is unchanged and its number is not taken, and
// what it wrote is then the listing as chosen.
FormStore CheckedStore() {
  FormStore store;
  store.before_upload = [] {
    if (!ListingUnchanged(Env.working_folder, Chosen)) {
      ChangedNotice("ad upload");
      return false;
    }
    if (const int16_t taken = TakenNumber(CurrentListing); taken != 0) {
      // The notice may show the other listing in CurrentListing; the form goes on with this one.
      const ListingRecord editing = CurrentListing;
      RefuseTakenNumber(taken);
      CurrentListing = editing;
      return false;
    }
    return true;
  };
  store.after_upload = [] {
    if (!ListingUnchanged(Env.working_folder, CurrentListing)) return;
    // The upload saved the listing as it is now: its services go with it when they or the
    // listing's identity changed.
    if (ListingTie(CurrentListing) != ListingTie(Chosen) ||
        CurrentServices != ChosenServices.services) {
      const ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
      if (lock.Held() && ListingUnchanged(Env.working_folder, CurrentListing) &&
          ServicesUnchanged()) {
        SaveChosenServices(CurrentListing);
      }
    }
    Chosen = CurrentListing;
  };
  store.save = [] {
    ListingRecord saved = CurrentListing;
    // A Status the door does not know is kept until the listing is written again.
    saved.Status = EffectiveStatus(saved.Status);
    int16_t taken = 0;
    CheckedWrite write = CheckedWrite::kBusy;
    {
      // The number test and the write under one lock: no other node's save comes between them.
      const ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
      if (lock.Held()) {
        taken = TakenNumber(saved);
        if (taken == 0) {
          TestKillPoint("record-write");
          // Another node's save of the services since they were read refuses this one too.
          write = ServicesUnchanged() ? WriteListingIfUnchanged(Env.working_folder, saved, Chosen)
                                      : CheckedWrite::kChanged;
        }
        if (write == CheckedWrite::kWritten) {
          SaveChosenServices(saved);
          TestKillPoint("services-written");
        }
      }
    }
    if (taken != 0) {
      RefuseTakenNumber(taken);
    } else {
      NoticeUnlessWritten(write, "edit");
    }
  };
  return store;
}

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
  ShowListingCard(CardEnding::kNothing);
  if (!AskYesNo("Edit this Entry ")) return false;
  if (!EditRightsTest()) return false;
  ReadChosenServices();
  EditListingForm(CurrentListing, CheckedStore());
  return true;
}

bool DeleteConfirm() {
  ShowListingCard(CardEnding::kNothing);
  if (!AskYesNo("Delete this Entry ")) return false;
  if (!DeleteRightsTest()) return false;
  BlankListing(CurrentListing);
  CheckedWrite write = CheckedWrite::kBusy;
  {
    // The blanked record and the forgotten services under one lock.
    const ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
    if (lock.Held()) {
      TestKillPoint("record-write");
      write = WriteListingIfUnchanged(Env.working_folder, CurrentListing, Chosen);
    }
    if (write == CheckedWrite::kWritten) {
      TestKillPoint("services-write");
      ForgetServices(Env.working_folder, Chosen.RecordNumber);
      TestKillPoint("services-written");
    }
  }
  if (!NoticeUnlessWritten(write, "deletion")) return true;
  EntryDeletedBox();
  return true;
}

constexpr ScanFeature kEditFeature = {kEditSearchLength, OfferedForEdit, EditConfirm};
constexpr ScanFeature kDeleteFeature = {kDeleteSearchLength, OfferedForDelete, DeleteConfirm};

// The search text, typed behind the prompt of the current look; empty to quit.
std::string AskSearchText(int length) {
  if (ExtendedAnsiActive()) {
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
  CountListings(Env.working_folder);
  ListingScan scan(Env.working_folder, ListingCount);
  for (int32_t n = 1; n <= scan.Count(); ++n) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(n));
    if (record == nullptr) break;
    if (!ContainsUpperCased(RawText(*record, L::kBoardName, L::kText60), wanted)) continue;
    // The listing is written back where it was read, whatever its own RecordNumber says, so a
    // damaged number can never make an edit or a deletion overwrite another listing.
    CurrentListing = scan.Decode(static_cast<int16_t>(n));
    if (!feature.offered(CurrentListing)) continue;
    matched = true;
    Chosen = CurrentListing;
    if (feature.confirm()) break;
    // The caller spent a while at the card: the rest of the list is read afresh.
    scan.Forget();
  }
  if (!matched) NoMatchesBox();
}

}  // namespace

void EditListing() { RunScanFeature(kEditFeature); }

void DeleteListing() { RunScanFeature(kDeleteFeature); }

void RefusalNotice() {
  if (ExtendedAnsiActive()) {
    NotAuthorizedBox();
    return;
  }
  UseAccentColor();
  DoorNewLine();
  DoorWriteLn(CenterText("              Sorry, you aren't authorized to do this!"));
  Delay(1000);
}

void BusyNotice() {
  DoorLog(LogKind::kRefusedSave, std::string("save refused: ") + kListingFileBusy);
  DoorNewLine();
  UseAccentColor();
  DoorWriteLn(kListingFileBusy);
  Delay(1000);
}

bool OwnsListing(const ListingRecord& listing) {
  // InfoBy keeps the first 60 characters of a longer name: the owner is compared by those.
  const std::string name = Call.UserName.substr(0, listing_layout::kText60);
  return ProperCase(listing.InfoBy) == ProperCase(name);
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
  switch (EffectiveStatus(CurrentListing.Status)) {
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
