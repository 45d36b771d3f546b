// The listing step shared by both converters: BrdKeep.Dat from the 1305-byte record of versions
// 1.0 and 1.3 to the current 1325-byte record, through BrdKeep2.Dat.
#pragma once

#include "door/data/listing_record.h"
#include "tools/common/old_records.h"

namespace bk {

constexpr const char* kNewListingFileName = "BrdKeep2.Dat";

// The current record for one old listing: the fields copied, the telephone parts as decimal
// text cut to their capacities, and built-in listings 1 to 3 touched up.
ListingRecord ConvertListing(const OldListingRecord& old);

// Converts BrdKeep.Dat record by record into BrdKeep2.Dat, then gives BrdKeep2.Dat the name
// BrdKeep.Dat. Prints "Reading BrdKeep.Dat", "BrdKeep.Dat not Found!" (when missing) and
// "Writing BrdKeep.Dat". A missing BrdKeep.Dat ends the program with 2 at the replacement.
void ConvertListingDatabase();

}  // namespace bk
