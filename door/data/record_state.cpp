#include "door/data/record_state.h"

namespace bk {

RecordState Records;

// The names the units use, bound once to the members: a session constructed afresh in the same
// place keeps them valid.
ColorScheme& Colors = Records.colors;
ProtocolTable& Protocols = Records.protocols;
int16_t& ListingCount = Records.listing_count;
ListingRecord& CurrentListing = Records.current_listing;
ServicesRead& ChosenServices = Records.chosen_services;
ListingServices& CurrentServices = Records.current_services;

}  // namespace bk
