// The search menu and its nine criteria.
#pragma once

namespace bk {

void SearchListings();

}  // namespace bk
