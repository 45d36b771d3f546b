// Editing and deleting listings, with the rights of owner, other caller and sysop.
#pragma once

#include "door/data/listing_record.h"

namespace bk {

void EditListing();
void DeleteListing();
void RefusalNotice();
// The notice of a save given up because another node kept the list's write lock past the wait:
// the one place every such refused save passes through.
void BusyNotice();
// The rights for CurrentListing, with their notices; true when the action is allowed.
bool EditRightsTest();
bool DeleteRightsTest();
// The caller entered the listing: ProperCase of its InfoBy equals ProperCase of UserName.
bool OwnsListing(const ListingRecord& listing);
// A deleted listing as it stays in the file: Status 0, the texts empty, the telephone parts
// "111", "111", "0000", the numbers at their floor; RecordNumber, SoftwareVersion, SoftwareText
// and AdFile keep their values.
void BlankListing(ListingRecord& listing);

}  // namespace bk
