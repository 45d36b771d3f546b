// The listing card, its Continue prompt, and the browse of the whole list.
#pragma once

#include <cstdint>

namespace bk {

// Cards drawn since the search that shows them reset it (a member of the run's ListingsState).
extern int16_t& CardsShown;

// What follows a card's lines: nothing (its caller asks a question of its own), the pause
// prompt, or the Continue prompt of a scan over the list.
enum class CardEnding { kNothing, kPausePrompt, kContinuePrompt };

// What the caller answered at the Continue prompt, for the scan that showed the card: go on to
// the next record (Y), stop the scan (N), or show the same record again (D, after the ad).
enum class ContinueAnswer { kNext, kStop, kShowAgain };

// The fifteen card lines of CurrentListing; info_by_in_input_color picks the colour of the
// "Info By" value (the card's input colour, or the description colour as the browse shows it).
void WriteCardLines(bool info_by_in_input_color);
// The card of CurrentListing with `ending` after it (a deleted listing shows the no-matches
// notice and nothing more); the Continue prompt's answer, kNext for the other endings.
ContinueAnswer ShowListingCard(CardEnding ending);
ContinueAnswer ContinuePrompt();
void BrowseListings();

}  // namespace bk
