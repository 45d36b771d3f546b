// The listing entry form: every field of CurrentListing by letter, then the save question.
#include "door/listings/entry_form.h"

#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/ads.h"
#include "door/listings/listing_card.h"
#include "door/runtime/ending.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/runtime/text.h"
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

void WriteFormValue(std::string_view value) {
  UseDescriptionColor();
  DoorWriteLn(value);
}

void WriteFormComments(const ListingRecord& l) {
  UseDescriptionFieldColor();
  DoorWrite("Comments       ");
  SetWhite();
  bool any = false;
  for (const std::string& line : l.Comment) any = any || !line.empty();
  if (!any) {
    DoorWrite(": ");
    WriteFormValue("None!");
    return;
  }
  DoorWriteLn(": ");
  UseDescriptionColor();
  for (const std::string& line : l.Comment) {
    if (!line.empty()) DoorWriteLn(CenterText(line));
  }
}

// The A to N lines in their order; each writes its label and value.
using FormLine = void (*)(const ListingRecord&);
constexpr FormLine kFormLines[] = {
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "BBS Name       "}});
      WriteFormValue(l.BoardName);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Number         "}});
      WriteFormValue(l.PhoneText);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Nodes          "}});
      UseDescriptionColor();
      DoorWriteLnNumber(l.Nodes);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "City"}, {Ink::kWhite, ", "}, {Ink::kField, "State    "}});
      UseDescriptionColor();
      DoorWrite(l.City);
      SetWhite();
      DoorWrite(", ");
      WriteFormValue(l.State);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Hours          "}});
      WriteFormValue(l.Hours);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Baud Range     "}});
      WriteFormValue(l.BaudText);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Online Storage "}});
      WriteFormValue(l.OnlineStorage);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Network"},
                  {Ink::kWhite, "("},
                  {Ink::kField, "s"},
                  {Ink::kWhite, ")     "}});
      WriteFormValue(l.Networks);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Sysop Name     "}});
      WriteFormValue(l.SysopName);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "BBS Software   "}});
      WriteFormValue(l.SoftwareText);
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Pay Rate"},
                  {Ink::kWhite, "("},
                  {Ink::kField, "s"},
                  {Ink::kWhite, ")    "}});
      WriteFormValue(l.PayRequired == 1 ? std::string_view(l.PayRate) : "Free Access");
    },
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "System Support "}});
      WriteFormValue(l.Support);
    },
    WriteFormComments,
    [](const ListingRecord& l) {
      WriteLabel({{Ink::kField, "Attached File  "}});
      WriteFormValue(HasAd(l) ? std::string_view(l.AdFile) : "None!");
    },
};
static_assert(std::size(kFormLines) == 14);

// One key of the form: its echo, what follows the echo, and the change it makes.
enum class AfterEcho { kLineThenWait, kWaitThenLine, kWaitOnly, kLineOnly };
enum class FormStep { kGoOn, kSaved, kLeft };

struct FormKey {
  char key;
  std::string_view echo;
  bool plural;  // the echo ends in "(s)" drawn in pieces
  AfterEcho after;
  FormStep (*act)(const FormStore& store);
};

FormStep ChangeName(const FormStore&) {
  AskText("BBS Name ", CurrentListing.BoardName, 60);
  return FormStep::kGoOn;
}

FormStep ChangeNumber(const FormStore&) {
  ListingRecord& l = CurrentListing;
  AskText("       Area Code ", l.AreaCode, 3);
  AskText("        Exchange ", l.Exchange, 3);
  AskText("Last Four Digits ", l.LastFour, 4);
  l.PhoneText = ComposePhoneText(l);
  return FormStep::kGoOn;
}

FormStep ChangeNodes(const FormStore&) {
  CurrentListing.Nodes = AskNodes("Number of Nodes ");
  return FormStep::kGoOn;
}

FormStep ChangeCityState(const FormStore&) {
  AskText(" City ", CurrentListing.City, 60);
  AskText("State ", CurrentListing.State, 60);
  return FormStep::kGoOn;
}

FormStep ChangeHours(const FormStore&) {
  AskText("Hours ", CurrentListing.Hours, 60);
  return FormStep::kGoOn;
}

FormStep ChangeBaud(const FormStore&) {
  ListingRecord& l = CurrentListing;
  // A repeated minimum keeps the input colour for its label; a repeated maximum sets the label
  // colour again.
  UseDescriptionFieldColor();
  while (true) {
    DoorWrite("Min Baud ");
    SetWhite();
    DoorWrite(": ");
    UseUserInputColor();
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
  l.BaudText = ComposeBaudText(l);
  return FormStep::kGoOn;
}

FormStep ChangeStorage(const FormStore&) {
  AskText("Online Storage ", CurrentListing.OnlineStorage, 60);
  return FormStep::kGoOn;
}

FormStep ChangeNetworks(const FormStore&) {
  WriteLabel(
      {{Ink::kField, "Network"}, {Ink::kInput, "("}, {Ink::kField, "s"}, {Ink::kInput, ") "}});
  UseUserInputColor();
  ReadLine(CurrentListing.Networks, 60);
  return FormStep::kGoOn;
}

FormStep ChangeSysop(const FormStore&) {
  AskText("        Sysop Name ", CurrentListing.SysopName, 60);
  return FormStep::kGoOn;
}

FormStep ChangeSoftware(const FormStore&) {
  ListingRecord& l = CurrentListing;
  AskText("Software NAME", l.SoftwareName, 60);
  AskText("     Version ", l.SoftwareVersion, 60);
  l.SoftwareText = ComposeSoftwareText(l);
  return FormStep::kGoOn;
}

FormStep ChangePay(const FormStore&) {
  AskPay("Pay req", "Fee Rate");
  return FormStep::kGoOn;
}

FormStep ChangeSupport(const FormStore&) {
  AskText("System Support ", CurrentListing.Support, 60);
  return FormStep::kGoOn;
}

FormStep ChangeComment(const FormStore&) {
  ListingRecord& l = CurrentListing;
  for (int i = 0; i < 5; ++i) {
    WriteLabel({{Ink::kField, "Desc Line " + std::to_string(i + 1) + " "}});
    UseUserInputColor();
    DoorWriteLn(l.Comment[i]);
  }
  WriteLabel({{Ink::kField, "Choose one to change "}});
  UseUserInputColor();
  char digit = GetChoice("12345");
  DoorWriteLn(std::string("Change Desc ") + digit);
  DoorNewLine();
  Delay(250);
  AskText(std::string("Desc ") + digit + " ", l.Comment[digit - '1'], 60);
  return FormStep::kGoOn;
}

FormStep ReplaceAd(const FormStore& store) {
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
  EraseAdFile(CurrentListing.AdFile);
  CurrentListing.AdFile.clear();
  RunAdUpload(store);
  return FormStep::kGoOn;
}

FormStep ExitForm(const FormStore& store) {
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

constexpr FormKey kFormKeys[] = {
    {'A', "New Name", false, AfterEcho::kLineThenWait, ChangeName},
    {'B', "New Number", false, AfterEcho::kLineThenWait, ChangeNumber},
    {'C', "New Nodes", false, AfterEcho::kLineThenWait, ChangeNodes},
    {'D', "New City, State", false, AfterEcho::kLineThenWait, ChangeCityState},
    {'E', "New Hours", false, AfterEcho::kLineThenWait, ChangeHours},
    {'F', "New Baud Range", false, AfterEcho::kLineThenWait, ChangeBaud},
    {'G', "New Online Storage", false, AfterEcho::kLineThenWait, ChangeStorage},
    {'H', "New Network", true, AfterEcho::kLineThenWait, ChangeNetworks},
    {'I', "New Sysop Name", false, AfterEcho::kWaitOnly, ChangeSysop},
    {'J', "New Software", false, AfterEcho::kLineThenWait, ChangeSoftware},
    {'K', "New Pay Rate", true, AfterEcho::kLineOnly, ChangePay},
    {'L', "New System Support", false, AfterEcho::kLineThenWait, ChangeSupport},
    {'M', "New Comment", true, AfterEcho::kLineThenWait, ChangeComment},
    {'N', "Upload New File", false, AfterEcho::kWaitThenLine, ReplaceAd},
    {'X', "Exit", false, AfterEcho::kWaitThenLine, ExitForm},
};

void WriteEcho(const FormKey& k) {
  if (!k.plural) {
    DoorWriteLn(k.echo);
    return;
  }
  DoorWrite(k.echo);
  SetWhite();
  DoorWrite("(");
  UseUserInputColor();
  DoorWrite("s");
  SetWhite();
  DoorWriteLn(")");
}

void FinishEcho(AfterEcho after) {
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

void ShowEntryForm() {
  ClearScreen();
  if (CardsShown < std::numeric_limits<int16_t>::max()) ++CardsShown;
  char letter = 'A';
  for (FormLine line : kFormLines) {
    WriteFormLetter(letter++);
    line(CurrentListing);
  }
  WriteFormLetter('X');
  UseDescriptionFieldColor();
  DoorWriteLn("Exit and Save");
}

void EditListingForm() {
  FormStore in_place;
  in_place.save = [] { WriteListing(CurrentListing); };
  EditListingForm(in_place);
}

bool EditListingForm(const FormStore& store) {
  FormStep step = FormStep::kGoOn;
  while (step == FormStep::kGoOn) {
    ShowEntryForm();
    UsePromptLetterColor();
    DoorNewLine();
    DoorWrite("Which ");
    SetWhite();
    DoorWrite(": ");
    char key = GetChoice("ABCDEFGHIJKLMNX");
    UseUserInputColor();
    for (const FormKey& k : kFormKeys) {
      if (k.key != key) continue;
      WriteEcho(k);
      FinishEcho(k.after);
      step = k.act(store);
    }
  }
  CountListings();
  return step == FormStep::kSaved;
}

void EraseAdFile(const std::string& ad_file) {
  if (!IsPlainFileName(ad_file)) return;
  std::filesystem::path path = ResolvePath(Env.working_folder, "ADS\\" + ad_file);
  std::error_code err;
  std::filesystem::file_status status = std::filesystem::symlink_status(path, err);
  // Only a file (or a link, which goes itself) inside ADS\ is erased, never a directory.
  if (err || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return;
  if (!std::filesystem::remove(path, err) && err && err != std::errc::no_such_file_or_directory) {
    EndProgram(DosErrorFromErrno(err.value(), true));
  }
}

void RunAdUpload(const FormStore& store) {
  if (store.before_upload && !store.before_upload()) return;
  UploadAd();
  if (store.after_upload) store.after_upload();
}

std::string ComposePhoneText(const ListingRecord& l) {
  return "(" + l.AreaCode + ") " + l.Exchange + "-" + l.LastFour;
}

std::string ComposeBaudText(const ListingRecord& l) {
  return IntToText(l.MinBaud) + " - " + IntToText(l.MaxBaud);
}

std::string ComposeSoftwareText(const ListingRecord& l) {
  return l.SoftwareName + " " + l.SoftwareVersion;
}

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
    std::string text;
    WriteLabel({{Ink::kField, label}});
    UseUserInputColor();
    ReadDigits(text, 3);
    int16_t nodes = TextToInt(text);
    if (nodes >= 1 && nodes <= 32000) return nodes;
  }
}

int32_t ReadBaud() { return ReadNumber(); }

bool BaudInRange(int32_t baud) { return baud >= 1 && baud <= 115999; }

void AskPay(std::string_view pay_label, std::string_view fee_label) {
  WritePieces({{Ink::kField, pay_label}, {Ink::kInput, "'"}, {Ink::kField, "d "}});
  WriteYesNoTail();
  if (GetChoice("YN") == 'N') {
    EchoChoice("No");
    CurrentListing.PayRequired = 0;
    return;
  }
  EchoChoice("Yes");
  CurrentListing.PayRequired = 1;
  WriteLabel(
      {{Ink::kField, fee_label}, {Ink::kWhite, "("}, {Ink::kField, "s"}, {Ink::kWhite, ") "}});
  UseUserInputColor();
  ReadLine(CurrentListing.PayRate, 60);
}

}  // namespace bk
