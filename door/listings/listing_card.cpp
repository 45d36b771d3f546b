// The listing card, its Continue prompt, and the browse of the whole list.
#include "door/listings/listing_card.h"

#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/services_store.h"
#include "door/listings/ads.h"
#include "door/listings/service_rows.h"
#include "door/listings/visit_board.h"
#include "door/runtime/environment.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/color_roles.h"
#include "door/screens/screens.h"

namespace bk {

namespace {

// A label drawn in pieces: field-colour text and white punctuation taking turns.
struct LabelPiece {
  bool white;
  std::string_view text;
};

void WriteLabel(std::initializer_list<LabelPiece> pieces) {
  for (const LabelPiece& piece : pieces) {
    if (piece.white) {
      SetWhite();
    } else {
      UseDescriptionFieldColor();
    }
    DoorWrite(piece.text);
  }
  SetWhite();
  DoorWrite(": ");
}

// A one-piece label followed by its value in the description colour.
void WritePlainLine(std::string_view label, std::string_view value) {
  WriteLabel({{false, label}});
  UseDescriptionColor();
  DoorWriteLn(value);
}

void WriteCommentLines(const ListingRecord& listing) {
  UseDescriptionFieldColor();
  DoorWrite("Comments       ");
  SetWhite();
  bool any = false;
  for (const std::string& line : listing.Comment) any = any || !line.empty();
  if (!any) {
    DoorWrite(": ");
    UseDescriptionColor();
    DoorWriteLn("None!");
    return;
  }
  DoorWriteLn(": ");
  UseDescriptionColor();
  for (const std::string& line : listing.Comment) {
    if (!line.empty()) DoorWriteLn(CenterText(line));
  }
}

// Counts a drawn card; held at the top so that a long run of hits never wraps to "none".
void CountCard() {
  if (CardsShown < std::numeric_limits<int16_t>::max()) ++CardsShown;
}

void WriteContinueLegend(bool visit) {
  struct LegendItem {
    std::string_view key;
    std::string_view word;
  };
  static constexpr LegendItem kLegend[] = {
      {"Y", "es "}, {"N", "o "}, {"D", "ownload Ad "}, {"V", "isit "}, {"?", "Menu "}};
  for (const LegendItem& item : kLegend) {
    if (item.key == "V" && !visit) continue;
    SetLightCyan();
    DoorWrite(item.key);
    SetWhite();
    DoorWrite(")");
    SetCyan();
    DoorWrite(item.word);
  }
  SetWhite();
  DoorWrite(": ");
  UseUserInputColor();
}

}  // namespace

namespace {

// The most lines a card with services takes: with a blank line and the Continue prompt under
// it, the card stays within the 23 rows above the sysop's status lines.
constexpr int kCardMostLines = 21;

// A service line's label: its words in the field colour, a comma and its blank in white.
void WriteServiceLine(const ServiceLine& line) {
  std::string_view label = line.label;
  const size_t comma = label.find(", ");
  if (comma == std::string_view::npos) {
    WriteLabel({{false, label}});
  } else {
    WriteLabel({{false, label.substr(0, comma)}, {true, ", "}, {false, label.substr(comma + 2)}});
  }
  UseDescriptionColor();
  DoorWriteLn(line.value);
}

int CommentLineCount(const ListingRecord& l) {
  int count = 0;
  for (const std::string& line : l.Comment) count += line.empty() ? 0 : 1;
  return count;
}

// The card's lines: name, number, ..., info by; with services, the ways in before the number
// (which stays off a card without one) and the web and e-mail lines after the support line.
void WriteListingLines(const ListingRecord& l, const ListingServices* services,
                       bool info_by_in_input_color) {
  bool compact = false;
  if (services != nullptr) {
    const int lines =
        14 + CommentLineCount(l) + (HasPhoneNumber(l) ? 1 : 0) +
        static_cast<int>(WayLines(*services, false).size() + ContactLines(*services, false).size());
    compact = lines > kCardMostLines;
  }
  WritePlainLine("BBS Name       ", l.BoardName);
  if (services != nullptr) {
    for (const ServiceLine& line : WayLines(*services, compact)) WriteServiceLine(line);
  }
  if (services == nullptr || HasPhoneNumber(l)) WritePlainLine("Number         ", l.PhoneText);

  WriteLabel({{false, "Nodes          "}});
  UseDescriptionColor();
  DoorWriteLnNumber(l.Nodes);

  WriteLabel({{false, "City"}, {true, ", "}, {false, "State    "}});
  UseDescriptionColor();
  DoorWrite(l.City);
  SetWhite();
  DoorWrite(", ");
  UseDescriptionColor();
  DoorWriteLn(l.State);

  WritePlainLine("Hours          ", l.Hours);
  WritePlainLine("Baud Range     ", l.BaudText);
  WritePlainLine("Online Storage ", l.OnlineStorage);

  WriteLabel({{false, "Network"}, {true, "("}, {false, "s"}, {true, ")     "}});
  UseDescriptionColor();
  DoorWriteLn(l.Networks);

  WritePlainLine("Sysop Name     ", l.SysopName);
  WritePlainLine("BBS Software   ", l.SoftwareText);

  WriteLabel({{false, "Pay Rate"}, {true, "("}, {false, "s"}, {true, ")    "}});
  UseDescriptionColor();
  DoorWriteLn(l.PayRequired == 1 ? std::string_view(l.PayRate) : "Free Access");

  WritePlainLine("System Support ", l.Support);
  if (services != nullptr) {
    for (const ServiceLine& line : ContactLines(*services, compact)) WriteServiceLine(line);
  }
  WriteCommentLines(l);

  WriteLabel({{false, "Attached File  "}});
  UseUserInputColor();
  DoorWriteLn(HasAd(l) ? std::string_view(l.AdFile) : "None!");

  WriteLabel({{false, "Info By        "}});
  if (info_by_in_input_color) {
    UseUserInputColor();
  } else {
    UseDescriptionColor();
  }
  DoorWriteLn(l.InfoBy);
}

}  // namespace

void WriteCardLines(bool info_by_in_input_color) {
  // A record may hold control bytes (an old file, another tool): the caller never gets them.
  const ListingRecord l = PrintableListing(CurrentListing);
  // The services saved with this very listing; none, or a store that cannot say, leaves the
  // card as it is without them.
  ServicesRead read;
  if (InternetRowsOn()) read = ReadServices(Env.working_folder, CurrentListing);
  const bool with = read.known == ServicesKnown::kKnown && !read.services.Empty();
  WriteListingLines(l, with ? &read.services : nullptr, info_by_in_input_color);
}

ContinueAnswer ShowListingCard(CardEnding ending) {
  if (CurrentListing.Status == kStatusDeleted) {
    NoMatchesBox();
    return ContinueAnswer::kNext;
  }
  ClearScreen();
  CountCard();
  WriteCardLines(true);
  switch (ending) {
    case CardEnding::kNothing:
      break;
    case CardEnding::kPausePrompt:
      RepeatChar(' ', 32);
      PausePrompt();
      break;
    case CardEnding::kContinuePrompt:
      return ContinuePrompt();
  }
  return ContinueAnswer::kNext;
}

ContinueAnswer ContinuePrompt() {
  DoorNewLine();
  UseDescriptionFieldColor();
  DoorWrite("Continue ");
  SetWhite();
  DoorWrite("[");
  const std::optional<VisitPlan> visit = VisitOffered();
  static constexpr std::string_view kKeys[] = {"Y", "N", "D", "V", "?"};
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (kKeys[i] == "V" && !visit) continue;
    if (i > 0) {
      SetWhite();
      DoorWrite("/");
    }
    UseDescriptionFieldColor();
    DoorWrite(kKeys[i]);
  }
  SetWhite();
  DoorWrite("] : ");
  UseUserInputColor();

  for (;;) {
    switch (GetChoice(visit ? "YNDV?" : "YND?")) {
      case '?':
        EchoChoice("Menu");
        WriteContinueLegend(visit.has_value());
        continue;
      case 'V':
        EchoChoice("Visit");
        VisitBoard(*visit);
        return ContinueAnswer::kShowAgain;
      case 'Y':
        EchoChoice("Yes");
        return ContinueAnswer::kNext;
      case 'N':
        EchoChoice("No");
        return ContinueAnswer::kStop;
      case 'D':
        EchoChoice("Download");
        if (HasAd(CurrentListing)) {
          DownloadAd();
        } else {
          DoorNewLine();
          DoorWriteLn("No ad available to download!");
          Delay(1000);
        }
        return ContinueAnswer::kShowAgain;
    }
  }
}

void BrowseListings() {
  CountListings(Env.working_folder);
  const int16_t count = ListingCount;
  if (count <= 0) return;
  ListingScan scan(Env.working_folder, count);
  // The count taken here ends the browse; D at a card shows the same record again.
  for (int32_t position = 1; position <= count;) {
    ClearScreen();
    const ListingBytes* record = scan.Record(static_cast<int16_t>(position));
    if (record == nullptr) break;
    ContinueAnswer answer = ContinueAnswer::kNext;
    if (RawStatus(*record) != kStatusDeleted) {
      CurrentListing = DecodeListing(*record);
      WriteCardLines(false);
      answer = ContinuePrompt();
      // The next card is read as the file is after the caller's wait at this one.
      scan.Forget();
    }
    if (answer == ContinueAnswer::kStop) break;
    if (answer == ContinueAnswer::kNext) ++position;
  }
}

}  // namespace bk
