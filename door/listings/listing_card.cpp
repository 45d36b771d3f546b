// The listing card, its Continue prompt, and the browse of the whole list.
#include "door/listings/listing_card.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/base/text.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/listing_scan.h"
#include "door/data/service_checks.h"
#include "door/data/services_store.h"
#include "door/listings/ads.h"
#include "door/listings/service_rows.h"
#include "door/listings/service_states.h"
#include "door/listings/visit_board.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/output.h"
#include "door/runtime/prompts.h"
#include "door/screens/answer_screen.h"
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

void WriteContinueLegend(bool with_preview, bool visit) {
  struct LegendItem {
    std::string_view key;
    std::string_view word;
  };
  static constexpr LegendItem kLegend[] = {{"Y", "es "},     {"N", "o "},    {"D", "ownload Ad "},
                                           {"P", "review "}, {"V", "isit "}, {"?", "Menu "}};
  for (const LegendItem& item : kLegend) {
    if ((item.key == "P" && !with_preview) || (item.key == "V" && !visit)) continue;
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

// The answer screen P shows for CurrentListing, from what the checker kept of its board; none
// while the listing has an ad of its own, or with the Internet rows off.
std::optional<std::string> PreviewScreen() {
  if (!InternetRowsOn() || HasAd(CurrentListing)) return std::nullopt;
  const ServicesRead read = ReadServices(Env.working_folder, CurrentListing);
  if (read.known != ServicesKnown::kKnown || read.services.Empty()) return std::nullopt;
  const std::vector<ServiceCheck> checks = ReadServiceChecks(Env.working_folder, CurrentListing);
  const ServiceCheck* check = PreviewCheck(read.services, checks);
  if (check == nullptr) return std::nullopt;
  return check->answer_screen;
}

}  // namespace

namespace {

// The most lines a card with services takes: with a blank line and the Continue prompt under
// it, the card stays within the 23 rows above the sysop's status lines.
constexpr int kCardMostLines = 21;
// The card's own lines that are always there: name, nodes, city and state, ..., info by.
constexpr int kCardFixedLines = 14;

// A service's state in a colour role of its own kind.
void WriteState(ServiceState kind, std::string_view text) {
  switch (kind) {
    case ServiceState::kUp:
      UseUserInputColor();
      break;
    case ServiceState::kDown:
      UseAccentColor();
      break;
    case ServiceState::kUnchecked:
      UseDescriptionFieldColor();
      break;
  }
  DoorWriteLn(text);
}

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
  if (line.state.empty()) {
    DoorWriteLn(line.value);
    return;
  }
  DoorWrite(line.value);
  DoorWrite(kStateGap);
  WriteState(line.state_kind, line.state);
}

int CommentLineCount(const ListingRecord& l) {
  int count = 0;
  for (const std::string& line : l.Comment) count += line.empty() ? 0 : 1;
  return count;
}

// Which lines a card with services shares to stay within kCardMostLines: the web address with
// the e-mail, the ways with one another, the number with the nodes.
struct CardLayout {
  bool contacts_shared = false;
  bool ways_shared = false;
  bool number_with_nodes = false;
};

// The nodes as the card writes them, after the number on a shared line.
std::string NodesText(const ListingRecord& l) { return IntToText(l.Nodes); }

size_t NumberWithNodesWidth(const ListingRecord& l) {
  return l.PhoneText.size() + 2 + NodesText(l).size();
}

// The layout that changes the card least: the first in this order that fits and shares no line
// too wide to show whole, or else the first that fits. Sharing everything always fits: the
// ways and the contacts take one line each and the number none of its own.
CardLayout ChooseLayout(const ListingRecord& l, const ListingServices& services) {
  const bool number = HasPhoneNumber(l);
  const auto widest = [](const std::vector<ServiceLine>& lines) {
    size_t width = 0;
    for (const ServiceLine& line : lines) width = std::max(width, line.value.size());
    return width;
  };
  const size_t ways_width = widest(WayLines(services, true));
  const size_t contacts_width = widest(ContactLines(services, true));
  std::optional<CardLayout> fitting;
  for (int choice = 0; choice < 8; ++choice) {
    const CardLayout layout{(choice & 1) != 0, (choice & 2) != 0, (choice & 4) != 0 && number};
    const int lines = kCardFixedLines + CommentLineCount(l) +
                      (number && !layout.number_with_nodes ? 1 : 0) +
                      static_cast<int>(WayLines(services, layout.ways_shared).size() +
                                       ContactLines(services, layout.contacts_shared).size());
    if (lines > kCardMostLines) continue;
    // A value of kCardValueWidth is one FitValue cut to fit.
    const bool whole = !(layout.ways_shared && ways_width >= kCardValueWidth) &&
                       !(layout.contacts_shared && contacts_width >= kCardValueWidth) &&
                       !(layout.number_with_nodes && NumberWithNodesWidth(l) > kCardValueWidth);
    if (whole) return layout;
    if (!fitting) fitting = layout;
  }
  return fitting.value_or(CardLayout{true, true, number});
}

// "Number, Nodes  : (813) 555-1234, 4", a long number cut so that the nodes still show.
void WriteNumberWithNodes(const ListingRecord& l) {
  WriteLabel({{false, "Number"}, {true, ", "}, {false, "Nodes  "}});
  const std::string nodes = NodesText(l);
  std::string number = l.PhoneText;
  if (NumberWithNodesWidth(l) > kCardValueWidth) {
    number = number.substr(0, kCardValueWidth - 2 - nodes.size() - 3) + "...";
  }
  UseDescriptionColor();
  DoorWrite(number);
  SetWhite();
  DoorWrite(", ");
  UseDescriptionColor();
  DoorWriteLn(nodes);
}

// The card's lines: name, number, ..., info by; with services, the ways in before the number
// (which stays off a card without one) and the web and e-mail lines after the support line.
void WriteListingLines(const ListingRecord& l, const ListingServices* services,
                       const std::vector<ServiceCheck>* checks, bool info_by_in_input_color) {
  const CardLayout layout = services != nullptr ? ChooseLayout(l, *services) : CardLayout{};
  WritePlainLine("BBS Name       ", l.BoardName);
  if (services != nullptr) {
    for (const ServiceLine& line : WayLines(*services, layout.ways_shared, checks)) {
      WriteServiceLine(line);
    }
  }
  if (layout.number_with_nodes) {
    WriteNumberWithNodes(l);
  } else {
    if (services == nullptr || HasPhoneNumber(l)) WritePlainLine("Number         ", l.PhoneText);
    WriteLabel({{false, "Nodes          "}});
    UseDescriptionColor();
    DoorWriteLnNumber(l.Nodes);
  }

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
    for (const ServiceLine& line : ContactLines(*services, layout.contacts_shared, checks)) {
      WriteServiceLine(line);
    }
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
  // What the checker found for them: a service without a finding is not checked.
  std::vector<ServiceCheck> checks;
  if (with) checks = ReadServiceChecks(Env.working_folder, CurrentListing);
  WriteListingLines(l, with ? &read.services : nullptr, &checks, info_by_in_input_color);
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
  const std::optional<std::string> preview = PreviewScreen();
  DoorNewLine();
  UseDescriptionFieldColor();
  DoorWrite("Continue ");
  SetWhite();
  DoorWrite("[");
  const std::optional<VisitPlan> visit = VisitOffered();
  const std::string keys = std::string("YND") + (preview ? "P" : "") + (visit ? "V" : "") + "?";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) {
      SetWhite();
      DoorWrite("/");
    }
    UseDescriptionFieldColor();
    DoorWrite(keys.substr(i, 1));
  }
  SetWhite();
  DoorWrite("] : ");
  UseUserInputColor();

  for (;;) {
    switch (GetChoice(keys)) {
      case '?':
        EchoChoice("Menu");
        WriteContinueLegend(preview.has_value(), visit.has_value());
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
      case 'P':
        // The board's own screen over the card, until a key; then the card again.
        EchoChoice("Preview");
        DrawAnswerScreen(FilterAnswerScreen(*preview));
        GetKey();
        return ContinueAnswer::kShowAgain;
    }
  }
}

void BrowseListings() {
  CountListings(Env.working_folder);
  const int16_t count = ListingCount;
  if (count <= 0) return;
  ListingScan scan(Env.working_folder, count);
  const DownBoards down = DownBoards::Read(Env.working_folder);
  // The count taken here ends the browse; D at a card shows the same record again.
  for (int32_t position = 1; position <= count;) {
    const ListingBytes* record = scan.Record(static_cast<int16_t>(position));
    if (record == nullptr) break;
    // A board down too long is passed over without a word, and without clearing the screen.
    if (down.Active() && RawStatus(*record) != kStatusDeleted &&
        down.Hidden(scan.Decode(static_cast<int16_t>(position)))) {
      ++position;
      continue;
    }
    ClearScreen();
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
