// Adding a listing: the free slot, the telephone number and its duplicate test, the details in
// their fixed order, then the entry form.
#pragma once

namespace bk {

void AddListing();

}  // namespace bk
