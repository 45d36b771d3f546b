// The listing entry form: every field of CurrentListing by letter, then the save question.
#pragma once

namespace bk {

void ShowEntryForm();
void EditListingForm();

}  // namespace bk
