// The listing step shared by both converters: BrdKeep.Dat from the 1305-byte record of versions
// 1.0 and 1.3 to the current 1325-byte record, through BrdKeep2.Dat.
#pragma once

#include <cstdint>
#include <vector>

#include "door/data/listing_record.h"
#include "tools/common/old_records.h"

namespace bk {

constexpr const char* kNewListingFileName = "BrdKeep2.Dat";

// The current record for one old listing: the fields copied, the telephone parts as decimal
// text cut to their capacities, and built-in listings 1 to 3 touched up.
ListingRecord ConvertListing(const OldListingRecord& old);

// The record number each of the `count` old listings (numbered as `numbers` says, in file order)
// is written at. A listing keeps its own number when that number lies in 1..count and no other
// listing has a better claim to it: the one whose number is its own position first, then the
// first one in file order. Every other listing (a number used twice, 0 or below, past the end)
// takes the lowest number left over, so that the listings fill 1..count exactly once.
std::vector<int16_t> PlaceListings(const std::vector<int16_t>& numbers);

// Converts BrdKeep.Dat record by record into BrdKeep2.Dat, each record at its place
// (PlaceListings), then gives BrdKeep2.Dat the name BrdKeep.Dat. Prints "Reading BrdKeep.Dat",
// "BrdKeep.Dat not Found!" (when missing), a line for each listing renumbered, and "Writing
// BrdKeep.Dat". A missing BrdKeep.Dat ends the program with 2 at the replacement.
void ConvertListingDatabase();

}  // namespace bk
