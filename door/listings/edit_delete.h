// Editing and deleting listings, with the rights of owner, other caller and sysop.
#pragma once

namespace bk {

void EditListing();
void DeleteListing();

}  // namespace bk
