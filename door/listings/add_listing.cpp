// Adding a listing: the free slot, the telephone number and its duplicate test, the details in
// their fixed order, then the entry form. Several nodes may add at once: the slot is chosen for
// good, under the file lock, only when something is first written to it.
#include "door/listings/add_listing.h"

#include <exception>
#include <limits>
#include <string>
#include <string_view>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/services_store.h"
#include "door/listings/edit_delete.h"
#include "door/listings/entry_form.h"
#include "door/listings/leftovers.h"
#include "door/listings/listing_card.h"
#include "door/listings/listings_state.h"
#include "door/listings/service_rows.h"
#include "door/runtime/call_state.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"

namespace bk {
namespace {

constexpr int16_t kMostRecords = std::numeric_limits<int16_t>::max();

ListingRecord& ScanBuffer = Listings.add_scan_buffer;
AddState& Add = Listings.add;
ClaimMarker& Marker = Listings.claim_marker;

constexpr std::string_view kDuplicateLines[] = {
    "Duplicate phone number found!",
    "To cut down on the duplicate BBS entries, listing for duplicate",
    "phone numbers aren't allowed.  If you wish, you may display the",
    "BBS, and if it's a listing entered by YOU, you may edit or delete",
    "it.  You may do this from the main menu.  If you are NOT the person",
    "who entered the information, please notify your Sysop!  He/She will",
    "be able to edit it or delete it for you.  Make sure you EXPLAIN it to",
    "him/her.   Thank you!",
};

namespace L = listing_layout;

constexpr const char* kListFullText = "Sorry, the BBS list is full!";

// The lowest deleted record, or 0; ListingCount must be fresh.
int16_t FirstDeletedRecord() {
  ListingScan scan(Env.working_folder, ListingCount);
  return FindRecord(scan, 1, [](ListingView r) { return RawStatus(r) == kStatusDeleted; });
}

// The first record other than `except` whose PhoneText equals `phone` byte for byte, or 0;
// ListingCount must be fresh.
int16_t FindNumber(const std::string& phone, int16_t except) {
  ListingScan scan(Env.working_folder, ListingCount);
  int16_t n = 0;
  do {
    n = FindRecord(scan, static_cast<int16_t>(n + 1), [&phone](ListingView r) {
      return RawText(r, L::kPhoneText, L::kText60) == phone;
    });
  } while (n != 0 && n == except && n < ListingCount);
  return n == except ? 0 : n;
}

// A listing without a telephone number is reached through its services: while the Internet
// rows are on, numberless listings are never duplicates of one another.
bool NumberIsTested(const ListingRecord& listing) {
  return !InternetRowsOn() || HasPhoneNumber(listing);
}

void ListFullNotice() {
  DoorLog(LogKind::kRefusedSave, "add refused: the list is full; nothing was saved");
  DoorNewLine();
  UseAccentColor();
  DoorWriteLn(CenterText(kListFullText));
  Delay(1000);
}

// The claimed record still holds this add's listing (nobody deleted and reused it meanwhile).
// Runs under the file lock with ListingCount fresh.
bool ClaimStillOurs() {
  const int16_t slot = CurrentListing.RecordNumber;
  if (slot < 1 || slot > ListingCount) return false;
  ReadListing(Env.working_folder, slot, ScanBuffer);
  return ScanBuffer.Status == kStatusEntered && ScanBuffer.InfoBy == CurrentListing.InfoBy &&
         ScanBuffer.PhoneText == Add.claimed_phone;
}

// Ahead of an ad upload, which writes CurrentListing at its RecordNumber without the lock: the
// slot is taken now with the listing as entered so far, so no other node can take it meanwhile.
bool ClaimSlot() {
  ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
  if (!lock.Held()) {
    BusyNotice();
    return false;
  }
  if (Add.claimed) {
    // Another upload from the form writes the listing as it is now.
    Marker.Hold(CurrentListing.RecordNumber, CurrentListing);
    return true;
  }
  const int16_t slot = ChooseFreeSlot(Add.target);
  if (slot == 0) return false;
  Add.target = slot;
  CurrentListing.RecordNumber = slot;
  Marker.Hold(slot, CurrentListing);
  WriteListing(Env.working_folder, CurrentListing);
  CountListings(Env.working_folder);
  Add.claimed = true;
  Add.upload_wrote = false;
  Add.claimed_phone = CurrentListing.PhoneText;
  return true;
}

// Gives the claimed slot back: a claim that is still the last record is cut off the file, any
// other is left as a deleted, blanked record. The ad the add uploaded goes too, unless a listing
// names it.
void ReleaseClaim() {
  if (!Add.claimed) return;
  Add.claimed = false;
  Add.upload_wrote = false;
  // A lock kept past the wait by another node leaves the claim as it is: nothing is written.
  ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
  if (!lock.Held()) return;
  CountListings(Env.working_folder);
  if (ClaimStillOurs()) {
    if (CurrentListing.RecordNumber == ListingCount) {
      CutListingsBackTo(Env.working_folder, static_cast<int16_t>(ListingCount - 1));
    } else {
      ListingRecord blank = CurrentListing;
      BlankListing(blank);
      WriteListing(Env.working_folder, blank);
    }
  }
  Marker.Remove();
  DropUnnamedAd(CurrentListing.AdFile);
}

// An upload that accepted a name wrote the listing; one that did not leaves only the claim,
// which is given back.
void AfterUpload() {
  if (!Add.claimed) return;
  if (!CurrentListing.AdFile.empty()) {
    Add.upload_wrote = true;
    Add.claimed_phone = CurrentListing.PhoneText;
  } else if (!Add.upload_wrote) {
    ReleaseClaim();
  }
}

// The duplicate test runs again under the lock, with the number as it is now, so that two
// nodes adding the same number at once cannot both save it; a duplicate or a full list then
// writes nothing and gives the claim back. So does a lock that another node keeps past the wait.
void SaveNewListing() {
  enum class Outcome { kSaved, kDuplicate, kFull, kBusy } outcome = Outcome::kSaved;
  {
    ListingFileLock lock(Env.working_folder, ListingFileLock::OnBusy::kGiveUp);
    if (!lock.Held()) {
      outcome = Outcome::kBusy;
    } else {
      CountListings(Env.working_folder);
      if (Add.claimed && !ClaimStillOurs()) {
        Add.claimed = false;
        Marker.Remove();
      }
      Add.duplicate =
          NumberIsTested(CurrentListing)
              ? FindNumber(CurrentListing.PhoneText, Add.claimed ? CurrentListing.RecordNumber : 0)
              : 0;
      if (Add.duplicate != 0) {
        outcome = Outcome::kDuplicate;
      } else if (!Add.claimed) {
        const int16_t slot = ChooseFreeSlot(Add.target);
        if (slot == 0) outcome = Outcome::kFull;
        CurrentListing.RecordNumber = slot;
      }
    }
    if (outcome == Outcome::kSaved) {
      // The marker goes first: a kill between the two leaves a live claim, never a saved
      // listing that a later start would take for one.
      Marker.Remove();
      TestKillPoint("record-write");
      WriteListing(Env.working_folder, CurrentListing);
      Add.claimed = false;
      Add.upload_wrote = false;
      // Under the same lock: the services, tied to this listing. A row an earlier board left in
      // a reused slot goes (none typed) or is replaced; a kill before this leaves that row, which
      // the tie no longer matches.
      TestKillPoint("services-write");
      WriteServices(Env.working_folder, CurrentListing, CurrentServices);
      TestKillPoint("services-written");
    }
  }
  if (outcome == Outcome::kSaved) return;
  if (outcome == Outcome::kBusy) BusyNotice();
  ReleaseClaim();
  if (outcome == Outcome::kDuplicate) {
    RefuseTakenNumber(Add.duplicate);
  } else if (outcome == Outcome::kFull) {
    ListFullNotice();
  }
}

// An add that ends before its listing is saved (carrier lost, a hang-up signal, time up, during
// the ad upload or at "Save Listing" after it) takes its slot back, whatever the upload wrote
// there: a listing nobody saved never stays live. The program is already ending: a failure here
// changes nothing.
struct ClaimGuard {
  ClaimGuard() = default;
  ClaimGuard(const ClaimGuard&) = delete;
  ClaimGuard& operator=(const ClaimGuard&) = delete;
  ~ClaimGuard() {
    if (std::uncaught_exceptions() == 0 || !Add.claimed) return;
    try {
      ReleaseClaim();
    } catch (const ProgramExit&) {
    }
  }
};

FormStore AddStore() {
  FormStore store;
  store.before_upload = ClaimSlot;
  store.after_upload = AfterUpload;
  store.save = SaveNewListing;
  store.discard = ReleaseClaim;
  return store;
}

int32_t AskBaudEachTime(std::string_view label) {
  while (true) {
    WriteLabel({{Ink::kField, label}});
    UseUserInputColor();
    int32_t baud = ReadBaud();
    if (BaudInRange(baud)) return baud;
  }
}

}  // namespace

int16_t ChooseFreeSlot(int16_t target) {
  CountListings(Env.working_folder);
  if (target >= 1 && target <= ListingCount) {
    ReadListing(Env.working_folder, target, ScanBuffer);
    if (ScanBuffer.Status == kStatusDeleted) return target;
  } else if (target >= 1 && target == ListingCount + 1) {
    return target;
  }
  const int16_t deleted = FirstDeletedRecord();
  if (deleted != 0) return deleted;
  return ListingCount < kMostRecords ? static_cast<int16_t>(ListingCount + 1) : 0;
}

void AddListing() {
  Add = AddState{};
  CountListings(Env.working_folder);
  Add.target = FirstDeletedRecord();
  Add.reused = Add.target != 0;
  if (!Add.reused) {
    CountListings(Env.working_folder);
    // A full file has no slot for another listing.
    if (ListingCount >= kMostRecords) {
      ListFullNotice();
      return;
    }
    Add.target = static_cast<int16_t>(ListingCount + 1);
  }
  EnterPhoneNumber(Add.target);
}

void EnterPhoneNumber(int16_t target) {
  ClearScreen();
  Add.duplicate_found = false;
  // A new listing starts empty, also in a reused slot: every field is asked below, and nothing
  // of an earlier listing may carry over into it.
  CurrentListing = ListingRecord{};
  ChosenServices = {};
  CurrentServices = {};
  ListingRecord& l = CurrentListing;
  AskText("        Area Code ", l.AreaCode, 3);
  AskText("         Exchange ", l.Exchange, 3);
  AskText(" Last Four Digits ", l.LastFour, 4);
  l.PhoneText = ComposePhoneText(l);
  FindDuplicateNumber();
  l.RecordNumber = target;
  if (Add.duplicate_found) {
    DuplicateNotice();
    return;
  }
  EnterListingDetails();
}

void FindDuplicateNumber() {
  CountListings(Env.working_folder);
  Add.phone = CurrentListing.PhoneText;
  const int16_t n = NumberIsTested(CurrentListing) ? FindNumber(Add.phone, 0) : 0;
  if (n != 0) {
    Add.duplicate = n;
    Add.duplicate_found = true;
  }
  CountListings(Env.working_folder);
}

int16_t ListingWithNumber(const std::string& phone, int16_t own) { return FindNumber(phone, own); }

void RefuseTakenNumber(int16_t taken) {
  Add.duplicate = taken;
  DuplicateNotice();
}

void DuplicateNotice() {
  // The number is the caller's typing: the line names the record that holds it instead.
  DoorLog(LogKind::kRefusedSave, "add refused: its number is already listed in record " +
                                     IntToText(Add.duplicate) + "; nothing was saved");
  ClearScreen();
  for (std::string_view line : kDuplicateLines) DoorWriteLn(CenterText(line));
  DoorNewLine();
  SetCyan();
  DoorWrite("                         Display BBS ");
  SetWhite();
  DoorWrite("[");
  SetCyan();
  DoorWrite("Y");
  SetWhite();
  DoorWrite("/");
  SetCyan();
  DoorWrite("N");
  SetWhite();
  DoorWrite("] :  ");
  UseUserInputColor();
  if (GetChoice("YN") == 'N') {
    EchoChoice("No");
    return;
  }
  DoorWriteLn("Yes");
  ReadListing(Env.working_folder, Add.duplicate, CurrentListing);
  Delay(250);
  ShowListingCard(CardEnding::kPausePrompt);
}

void EnterListingDetails() {
  ListingRecord& l = CurrentListing;
  AskText("       Board Name ", l.BoardName, kListingTextMax);
  if (l.BoardName.empty()) return;
  AskText("       Sysop name ", l.SysopName, kListingTextMax);
  l.Nodes = AskNodes("  Number of Nodes ");
  AskText("             City ", l.City, kListingTextMax);
  AskText("            State ", l.State, kListingTextMax);
  AskText("            Hours ", l.Hours, kListingTextMax);
  l.MinBaud = AskBaudEachTime("         Min Baud ");
  l.MaxBaud = AskBaudEachTime("         Max Baud ");
  l.BaudText = ComposeBaudText(l);
  AskText("   Online Storage ", l.OnlineStorage, kListingTextMax);

  WriteLabel({{Ink::kField, "       Network"},
              {Ink::kInput, "("},
              {Ink::kField, "s"},
              {Ink::kInput, ") "}});
  UseUserInputColor();
  ReadLine(l.Networks, kListingTextMax);

  AskText("    Software NAME ", l.SoftwareName, kListingTextMax);
  AskText("          Version ", l.SoftwareVersion, kListingTextMax);
  l.SoftwareText = ComposeSoftwareText(l);

  WriteLabel({{Ink::kField, " Cmptr"},
              {Ink::kInput, "("},
              {Ink::kField, "s"},
              {Ink::kInput, ") "},
              {Ink::kField, "Suppt"},
              {Ink::kInput, "'"},
              {Ink::kField, "d "}});
  UseUserInputColor();
  ReadLine(l.Support, kListingTextMax);

  AskPay(l, "  Pay req", "       Fee Rate");

  WriteLabel({{Ink::kField, "         Comments "}});
  WritePieces({{Ink::kField, "5 lines max"},
               {Ink::kWhite, ", "},
               {Ink::kField, "60 characters each"},
               {Ink::kWhite, "."}});
  DoorNewLine();
  for (std::string& line : l.Comment) {
    DoorWrite(std::string(18, ' '));
    SetWhite();
    DoorWrite(": ");
    UseUserInputColor();
    ReadLine(line, kListingTextMax);
  }
  // The board's Internet services, after what every listing is asked.
  if (InternetRowsOn()) AskAllServices(CurrentServices);

  // The listing carries its owner before anything of it can reach the file: the ad upload
  // writes it as soon as the ad's name is accepted.
  l.InfoBy = Call.UserName;
  l.Status = kStatusEntered;

  ClaimGuard guard;
  const FormStore store = AddStore();
  WritePieces({{Ink::kField, "  Upload Ad "}});
  WriteYesNoTail();
  if (GetChoice("YN") == 'Y') {
    EchoChoice("Yes");
    l.AdFile.clear();
    RunAdUpload(l, store);
  } else {
    EchoChoice("No");
    l.AdFile.clear();
  }
  EditListingForm(CurrentListing, store);
}

}  // namespace bk
