// The listing entry form: every field of a listing by letter, then the save question.
#include "door/listings/entry_form.h"

#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "door/base/ending.h"
#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/services_store.h"
#include "door/listings/ads.h"
#include "door/listings/listing_card.h"
#include "door/listings/service_rows.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "platform/files.h"

namespace bk {
namespace {

// The letter in front of a form line.
void WriteFormLetter(char letter) {
  UsePromptLetterColor();
  DoorWrite(std::string_view(&letter, 1));
  UseAccentColor();
  DoorWrite("> ");
}

// A blank counts as no punctuation here; WriteFormLabel tests for it separately, so it can join a
// white run as well as a coloured one.
bool IsLabelPunctuation(char c) { return c == '(' || c == ')' || c == ','; }

// A form line's label: its words in the field colour, its brackets and commas in white. A blank
// goes with the run before it.
void WriteFormLabel(std::string_view label) {
  size_t start = 0;
  while (start < label.size()) {
    const bool white = IsLabelPunctuation(label[start]);
    // A run takes at least its first character, so the loop always moves on. "Network(s)     " is
    // written as "Network", "(", "s" and ")     ", with the trailing blanks joined to the closing
    // bracket.
    size_t end = start + 1;
    while (end < label.size() && (label[end] == ' ' || IsLabelPunctuation(label[end]) == white)) {
      ++end;
    }
    if (white) {
      SetWhite();
    } else {
      UseDescriptionFieldColor();
    }
    DoorWrite(label.substr(start, end - start));
    start = end;
  }
}

void WriteFormValue(std::string_view value) {
  UseDescriptionColor();
  DoorWriteLn(value);
}

// Called with the cursor just behind the label's ": ". "None!" stays on that line, while real
// comments start below it. Empty lines are skipped, so the position on screen does not tell a
// comment's number; ChangeComment lists all five with their numbers for that.
void ShowComments(const ListingRecord& l) {
  bool any = false;
  for (const std::string& line : l.Comment) any = any || !line.empty();
  if (!any) {
    WriteFormValue("None!");
    return;
  }
  DoorNewLine();
  UseDescriptionColor();
  for (const std::string& line : l.Comment) {
    if (!line.empty()) DoorWriteLn(CenterText(line));
  }
}

// What follows a chosen letter's echo before its change starts.
enum class AfterEcho { kLineThenWait, kWaitThenLine, kWaitOnly, kLineOnly };
// kGoOn draws the form again; the other two end EditListingForm. kSaved tells that the caller
// answered Yes and the store's save, if there is one, was run. It does not tell whether that save
// wrote, since save returns nothing and gives its own notices.
enum class FormStep { kGoOn, kSaved, kLeft };

// Like the other field changes, this alters the listing in memory; the file is written later, by
// the store's save in ExitForm. The store is passed to all changes because they share one
// signature in FormRow.
FormStep ChangeName(ListingRecord& l, const FormStore&) {
  AskText("BBS Name ", l.BoardName, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeNumber(ListingRecord& l, const FormStore&) {
  AskText("       Area Code ", l.AreaCode, 3);
  AskText("        Exchange ", l.Exchange, 3);
  AskText("Last Four Digits ", l.LastFour, 4);
  // PhoneText is what the form shows and what the duplicate test compares, so it has to be rebuilt
  // whenever one of the three parts may have changed.
  l.PhoneText = ComposePhoneText(l);
  return FormStep::kGoOn;
}

FormStep ChangeNodes(ListingRecord& l, const FormStore&) {
  l.Nodes = AskNodes("Number of Nodes ");
  return FormStep::kGoOn;
}

FormStep ChangeCityState(ListingRecord& l, const FormStore&) {
  AskText(" City ", l.City, kListingTextMax);
  AskText("State ", l.State, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeHours(ListingRecord& l, const FormStore&) {
  AskText("Hours ", l.Hours, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeBaud(ListingRecord& l, const FormStore&) {
  // A repeated minimum keeps the input colour for its label; a repeated maximum sets the label
  // colour again.
  UseDescriptionFieldColor();
  while (true) {
    DoorWrite("Min Baud ");
    SetWhite();
    DoorWrite(": ");
    UseUserInputColor();
    // The number goes into the listing before it is tested, but the loop is left only with one
    // that BaudInRange accepts, so a refused value is overwritten by the next try.
    l.MinBaud = ReadBaud();
    if (BaudInRange(l.MinBaud)) break;
  }
  while (true) {
    UseDescriptionFieldColor();
    DoorWrite("Max Baud ");
    SetWhite();
    DoorWrite(": ");
    UseUserInputColor();
    l.MaxBaud = ReadBaud();
    if (BaudInRange(l.MaxBaud)) break;
  }
  // The form shows BaudText, not the two numbers, so it must be composed again after both are set.
  l.BaudText = ComposeBaudText(l);
  return FormStep::kGoOn;
}

FormStep ChangeStorage(ListingRecord& l, const FormStore&) {
  AskText("Online Storage ", l.OnlineStorage, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeNetworks(ListingRecord& l, const FormStore&) {
  // The brackets need a colour of their own, which AskText with its single field-coloured label
  // cannot give; hence the label and the read are written out here.
  WriteLabel(
      {{Ink::kField, "Network"}, {Ink::kInput, "("}, {Ink::kField, "s"}, {Ink::kInput, ") "}});
  UseUserInputColor();
  ReadLine(l.Networks, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeSysop(ListingRecord& l, const FormStore&) {
  AskText("        Sysop Name ", l.SysopName, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeSoftware(ListingRecord& l, const FormStore&) {
  AskText("Software NAME", l.SoftwareName, kListingTextMax);
  AskText("     Version ", l.SoftwareVersion, kListingTextMax);
  // Row J shows SoftwareText, so a new name or version would stay unseen without this step.
  l.SoftwareText = ComposeSoftwareText(l);
  return FormStep::kGoOn;
}

FormStep ChangePay(ListingRecord& l, const FormStore&) {
  AskPay(l, "Pay req", "Fee Rate");
  return FormStep::kGoOn;
}

FormStep ChangeSupport(ListingRecord& l, const FormStore&) {
  AskText("System Support ", l.Support, kListingTextMax);
  return FormStep::kGoOn;
}

FormStep ChangeComment(ListingRecord& l, const FormStore&) {
  for (int i = 0; i < 5; ++i) {
    WriteLabel({{Ink::kField, "Desc Line " + std::to_string(i + 1) + " "}});
    UseUserInputColor();
    // This is the stored listing, not the printable copy that ShowEntryForm makes, so the control
    // bytes have to be taken out here as well.
    DoorWriteLn(PrintableText(l.Comment[i]));
  }
  WriteLabel({{Ink::kField, "Choose one to change "}});
  UseUserInputColor();
  char digit = GetChoice("12345");
  DoorWriteLn(std::string("Change Desc ") + digit);
  DoorNewLine();
  Delay(250);
  // The choice is one of '1' to '5', which gives index 0 to 4: '3' changes Comment[2]. Widening
  // the choice needs a larger Comment array too.
  AskText(std::string("Desc ") + digit + " ", l.Comment[digit - '1'], kListingTextMax);
  return FormStep::kGoOn;
}

// The question comes first because a Yes erases the old file at once, without waiting for the
// form's save question.
FormStep ReplaceAd(ListingRecord& l, const FormStore& store) {
  WritePieces({{Ink::kLetter, "Are you SURE "},
               {Ink::kWhite, "["},
               {Ink::kLetter, "Y"},
               {Ink::kWhite, "/"},
               {Ink::kLetter, "N"},
               {Ink::kWhite, "]"}});
  UseUserInputColor();
  if (GetChoice("YN") == 'N') {
    EchoChoice("No");
    return FormStep::kGoOn;
  }
  EchoChoice("Yes");
  // The file is found by the name in the listing, so the erase must come before the name is
  // cleared.
  EraseAdFile(l.AdFile);
  l.AdFile.clear();
  RunAdUpload(l, store);
  return FormStep::kGoOn;
}

// The services are no part of the record, so the listing is left alone. In an edit, the store's
// save compares CurrentServices with what was read at the start and writes them beside the record.
FormStep ChangeInternet(ListingRecord&, const FormStore&) {
  ChangeServices(CurrentServices);
  return FormStep::kGoOn;
}

// Both hooks are optional and are tested before the call. Answering No does not put the old values
// back: the listing was changed in place and keeps its changes in memory, unless the store's
// discard deals with them.
FormStep ExitForm(ListingRecord&, const FormStore& store) {
  WritePieces({{Ink::kField, "Save Listing "}});
  WriteYesNoTail();
  if (GetChoice("YN") == 'Y') {
    EchoChoice("Yes");
    if (store.save) store.save();
    return FormStep::kSaved;
  }
  EchoChoice("No");
  if (store.discard) store.discard();
  return FormStep::kLeft;
}

// One line of the form: its letter and label, how the listing's value is shown after the label
// (a line without one is its label alone), the echo when its letter is chosen, and the change.
struct FormRow {
  char letter;
  std::string_view label;
  // Gets the printable copy of the listing, so it must not be used to change anything; nullptr
  // marks a line without a value.
  void (*show)(const ListingRecord&);
  std::string_view echo;
  AfterEcho after;
  // Gets the listing itself, with its control bytes, and tells the form loop whether to go on.
  FormStep (*change)(ListingRecord&, const FormStore&);
};

// The order here is the order on screen. Letters must be unique, because EditListingForm runs the
// change of each row that matches the key. The labels with a value are padded to 15 characters so
// that their colons line up. A new row needs no other change to be drawn and to have its key
// accepted.
constexpr FormRow kFormRows[] = {
    {'A', "BBS Name       ", [](const ListingRecord& l) { WriteFormValue(l.BoardName); },
     "New Name", AfterEcho::kLineThenWait, ChangeName},
    {'B', "Number         ", [](const ListingRecord& l) { WriteFormValue(l.PhoneText); },
     "New Number", AfterEcho::kLineThenWait, ChangeNumber},
    {'C', "Nodes          ",
     [](const ListingRecord& l) {
       UseDescriptionColor();
       DoorWriteLnNumber(l.Nodes);
     },
     "New Nodes", AfterEcho::kLineThenWait, ChangeNodes},
    {'D', "City, State    ",
     [](const ListingRecord& l) {
       UseDescriptionColor();
       DoorWrite(l.City);
       SetWhite();
       DoorWrite(", ");
       WriteFormValue(l.State);
     },
     "New City, State", AfterEcho::kLineThenWait, ChangeCityState},
    {'E', "Hours          ", [](const ListingRecord& l) { WriteFormValue(l.Hours); }, "New Hours",
     AfterEcho::kLineThenWait, ChangeHours},
    {'F', "Baud Range     ", [](const ListingRecord& l) { WriteFormValue(l.BaudText); },
     "New Baud Range", AfterEcho::kLineThenWait, ChangeBaud},
    {'G', "Online Storage ", [](const ListingRecord& l) { WriteFormValue(l.OnlineStorage); },
     "New Online Storage", AfterEcho::kLineThenWait, ChangeStorage},
    {'H', "Network(s)     ", [](const ListingRecord& l) { WriteFormValue(l.Networks); },
     "New Network(s)", AfterEcho::kLineThenWait, ChangeNetworks},
    {'I', "Sysop Name     ", [](const ListingRecord& l) { WriteFormValue(l.SysopName); },
     "New Sysop Name", AfterEcho::kWaitOnly, ChangeSysop},
    {'J', "BBS Software   ", [](const ListingRecord& l) { WriteFormValue(l.SoftwareText); },
     "New Software", AfterEcho::kLineThenWait, ChangeSoftware},
    {'K', "Pay Rate(s)    ",
     [](const ListingRecord& l) {
       // The rate counts only while PayRequired is 1. AskPay leaves an earlier PayRate in place on
       // a No, so showing it without this test would present an old fee as current.
       WriteFormValue(l.PayRequired == 1 ? std::string_view(l.PayRate) : "Free Access");
     },
     "New Pay Rate(s)", AfterEcho::kLineOnly, ChangePay},
    {'L', "System Support ", [](const ListingRecord& l) { WriteFormValue(l.Support); },
     "New System Support", AfterEcho::kLineThenWait, ChangeSupport},
    {'M', "Comments       ", ShowComments, "New Comment(s)", AfterEcho::kLineThenWait,
     ChangeComment},
    {'N', "Attached File  ",
     [](const ListingRecord& l) {
       WriteFormValue(HasAd(l) ? std::string_view(l.AdFile) : "None!");
     },
     "Upload New File", AfterEcho::kWaitThenLine, ReplaceAd},
    // The listing's Internet services, kept beside it in CurrentServices.
    {'T', "Internet       ",
     [](const ListingRecord&) { WriteFormValue(ServicesSummary(CurrentServices)); },
     "New Internet Service(s)", AfterEcho::kLineThenWait, ChangeInternet},
    {'X', "Exit and Save", nullptr, "Exit", AfterEcho::kWaitThenLine, ExitForm},
};

// The Internet services' row, on the form only while the sysop has the Internet rows on.
constexpr char kInternetLetter = 'T';

// Used both for drawing the rows and for collecting the keys, so the letter of a hidden row is not
// accepted either.
bool RowShown(const FormRow& row) { return row.letter != kInternetLetter || InternetRowsOn(); }

// The letters of the rows shown, the keys the form takes.
std::string FormLetters() {
  std::string letters;
  for (const FormRow& row : kFormRows) {
    if (RowShown(row)) letters += row.letter;
  }
  return letters;
}

// The echo in the input colour; a closing "(s)" has its brackets in white.
void WriteEcho(std::string_view echo) {
  // The caller sets the input colour beforehand. "New Comment(s)" comes out as "New Comment" in
  // that colour, "(" in white, "s" in the input colour and ")" in white, so white is left active
  // after a plural.
  constexpr std::string_view kPlural = "(s)";
  if (!echo.ends_with(kPlural)) {
    DoorWriteLn(echo);
    return;
  }
  DoorWrite(echo.substr(0, echo.size() - kPlural.size()));
  SetWhite();
  DoorWrite("(");
  UseUserInputColor();
  DoorWrite("s");
  SetWhite();
  DoorWriteLn(")");
}

void FinishEcho(AfterEcho after) {
  // WriteEcho has already ended its line, so the line end here leaves a blank line. Whether it
  // comes before or after the pause decides what the caller sees during those 250 milliseconds.
  switch (after) {
    case AfterEcho::kLineThenWait:
      DoorNewLine();
      Delay(250);
      break;
    case AfterEcho::kWaitThenLine:
      Delay(250);
      DoorNewLine();
      break;
    case AfterEcho::kWaitOnly:
      Delay(250);
      break;
    case AfterEcho::kLineOnly:
      DoorNewLine();
      break;
  }
}

}  // namespace

void ShowEntryForm(const ListingRecord& listing) {
  ClearScreen();
  // The count stops at 32767 instead of overflowing during a long call.
  if (CardsShown < std::numeric_limits<int16_t>::max()) ++CardsShown;
  // The stored texts are shown without their control bytes; the listing itself keeps them.
  const ListingRecord shown = PrintableListing(listing);
  for (const FormRow& row : kFormRows) {
    if (!RowShown(row)) continue;
    WriteFormLetter(row.letter);
    WriteFormLabel(row.label);
    if (row.show == nullptr) {
      DoorNewLine();
      continue;
    }
    SetWhite();
    DoorWrite(": ");
    row.show(shown);
  }
}

// Edits CurrentListing and writes it without comparing it to the file first, unlike the store that
// EditListing passes. No upload hooks are set, so an ad upload starts without a prior test.
void EditListingForm() {
  FormStore in_place;
  in_place.save = [] { WriteListing(Env.working_folder, CurrentListing); };
  EditListingForm(CurrentListing, in_place);
}

// Draws the form, takes one letter and runs that row's change, until ExitForm returns another step
// than kGoOn. The result is true after a Yes to the save question and false after a No.
bool EditListingForm(ListingRecord& listing, const FormStore& store) {
  FormStep step = FormStep::kGoOn;
  while (step == FormStep::kGoOn) {
    ShowEntryForm(listing);
    UsePromptLetterColor();
    DoorNewLine();
    DoorWrite("Which ");
    SetWhite();
    DoorWrite(": ");
    // The letters are collected anew for each prompt, in step with the rows just drawn.
    const char key = GetChoice(FormLetters());
    UseUserInputColor();
    for (const FormRow& row : kFormRows) {
      if (row.letter != key) continue;
      WriteEcho(row.echo);
      FinishEcho(row.after);
      step = row.change(listing, store);
    }
  }
  // The file may have grown while the form was open, so ListingCount is refreshed for the code
  // that follows, whether the listing was saved or not.
  CountListings(Env.working_folder);
  return step == FormStep::kSaved;
}

void EraseAdFile(const std::string& ad_file) {
  // An empty name fails this test too, so a listing without an ad passes through here with nothing
  // erased. A name such as "..\X.ZIP" is refused because nothing stands before its first point.
  if (!IsPlainFileName(ad_file)) return;
  std::filesystem::path path = ResolvePath(Env.working_folder, "ADS\\" + ad_file);
  std::error_code err;
  // symlink_status looks at the link itself and not at its target, which the directory test below
  // depends on.
  std::filesystem::file_status status = std::filesystem::symlink_status(path, err);
  // Only a file (or a link, which goes itself) inside ADS\ is erased, never a directory.
  if (err || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return;
  // A file that vanished since the status was read is no failure. Another error, such as a denied
  // access, goes to EndProgram as a DOS error code.
  if (!std::filesystem::remove(path, err) && err && err != std::errc::no_such_file_or_directory) {
    EndProgram(DosErrorFromErrno(err.value(), true));
  }
}

// before_upload can stop the upload before the protocol menu appears. after_upload runs even when
// the caller aborted or the transfer failed, because UploadAd reports nothing back; the hook has
// to find out for itself what was written.
void RunAdUpload(ListingRecord& l, const FormStore& store) {
  if (store.before_upload && !store.before_upload()) return;
  UploadAd(l);
  if (store.after_upload) store.after_upload();
}

// Parts 555, 123 and 4567 give "(555) 123-4567"; three empty parts still give "() -". Stored
// numbers are compared byte for byte, so a change of this layout would stop new numbers from
// matching those already in the file.
std::string ComposePhoneText(const ListingRecord& l) {
  return "(" + l.AreaCode + ") " + l.Exchange + "-" + l.LastFour;
}

// 300 and 14400 give "300 - 14400".
std::string ComposeBaudText(const ListingRecord& l) {
  return IntToText(l.MinBaud) + " - " + IntToText(l.MaxBaud);
}

std::string ComposeSoftwareText(const ListingRecord& l) {
  return l.SoftwareName + " " + l.SoftwareVersion;
}

// Writes no line end and leaves the colour of the last piece active, so callers choose the input
// colour themselves before they read.
void WritePieces(std::initializer_list<InkText> pieces) {
  for (const InkText& piece : pieces) {
    switch (piece.ink) {
      case Ink::kField:
        UseDescriptionFieldColor();
        break;
      case Ink::kWhite:
        SetWhite();
        break;
      case Ink::kInput:
        UseUserInputColor();
        break;
      case Ink::kLetter:
        UsePromptLetterColor();
        break;
    }
    DoorWrite(piece.text);
  }
}

void WriteLabel(std::initializer_list<InkText> pieces) {
  WritePieces(pieces);
  SetWhite();
  DoorWrite(": ");
}

// Shows "[Y/N] : " and leaves the input colour set for the echo of the answer; the key itself is
// read by the caller.
void WriteYesNoTail() {
  WritePieces({{Ink::kWhite, "["},
               {Ink::kField, "Y"},
               {Ink::kWhite, "/"},
               {Ink::kField, "N"},
               {Ink::kWhite, "] "},
               {Ink::kWhite, ": "}});
  UseUserInputColor();
}

void AskText(std::string_view label, std::string& field, int max) {
  WriteLabel({{Ink::kField, label}});
  UseUserInputColor();
  ReadLine(field, max);
}

int16_t AskNodes(std::string_view label) {
  while (true) {
    // A fresh text for each try, so nothing of a refused answer is left in it.
    std::string text;
    WriteLabel({{Ink::kField, label}});
    UseUserInputColor();
    ReadDigits(text, 3);
    int16_t nodes = TextToInt(text);
    // With three digits the highest answer is 999, so in practice the lower bound does the work:
    // 000 is asked again.
    if (nodes >= 1 && nodes <= 32000) return nodes;
  }
}

// The number comes back untested; callers repeat the question until BaudInRange accepts it.
int32_t ReadBaud() { return ReadNumber(); }

// Both ends are included: 1 and 115999 pass, 0 and 116000 do not.
bool BaudInRange(int32_t baud) { return baud >= 1 && baud <= 115999; }

void AskPay(ListingRecord& listing, std::string_view pay_label, std::string_view fee_label) {
  // The label is the part before the apostrophe: "Pay req" becomes "Pay req'd [Y/N] : ".
  WritePieces({{Ink::kField, pay_label}, {Ink::kInput, "'"}, {Ink::kField, "d "}});
  WriteYesNoTail();
  if (GetChoice("YN") == 'N') {
    EchoChoice("No");
    // PayRate is left as it was; readers must look at PayRequired first.
    listing.PayRequired = 0;
    return;
  }
  EchoChoice("Yes");
  listing.PayRequired = 1;
  WriteLabel(
      {{Ink::kField, fee_label}, {Ink::kWhite, "("}, {Ink::kField, "s"}, {Ink::kWhite, ") "}});
  UseUserInputColor();
  ReadLine(listing.PayRate, kListingTextMax);
}

}  // namespace bk
