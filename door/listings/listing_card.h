// The listing card, its Continue prompt, and the browse of the whole list.
#pragma once

#include <cstdint>

namespace bk {

extern bool PauseAfterCard;     // end the card with the pause prompt (default true)
extern bool ContinueAfterCard;  // end the card with the Continue prompt (default false)
extern int16_t ScanPosition;    // the record a whole-list scan is at
extern int16_t CardsShown;      // cards drawn since the search that shows them reset it
// Puts the four above back to their defaults.
void ResetCardState();

// The fifteen card lines of CurrentListing; info_by_in_input_color picks the colour of the
// "Info By" value (the card's input colour, or the description colour as the browse shows it).
void WriteCardLines(bool info_by_in_input_color);
void ShowListingCard();
void ContinuePrompt();
void BrowseListings();

// The record a whole-list scan over records 1..count examines next, after the Continue prompt
// moved ScanPosition (call only while ScanPosition is below count): never outside 1..count.
int16_t NextScanPosition(int16_t count);

}  // namespace bk
