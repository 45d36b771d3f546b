#include "door/listings/listings_state.h"

namespace bk {

ListingsState Listings;

// The names the units use, bound once to the members: a state constructed afresh in the same
// place keeps them valid.
bool& IsSysop = Listings.is_sysop;
int16_t& CardsShown = Listings.cards_shown;

}  // namespace bk
