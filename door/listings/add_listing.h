// Adding a listing: the free slot, the telephone number and its duplicate test, the details in
// their fixed order, then the entry form.
#pragma once

#include <cstdint>
#include <string>

namespace bk {

void AddListing();
// The number for a new listing at `target` (a free slot or the end of the file), then the rest.
void EnterPhoneNumber(int16_t target);
// Looks for a record whose PhoneText equals that of CurrentListing, byte for byte.
void FindDuplicateNumber();
void DuplicateNotice();
// The first listing other than record `own` (0: none) whose PhoneText equals `phone` byte for
// byte, or 0. ListingCount must be fresh; a save that follows runs under the same file lock.
int16_t ListingWithNumber(const std::string& phone, int16_t own);
// A save refused because its number is listing `taken`'s: nothing was written. The duplicate
// notice, with the offer to show that listing. Every such refusal, of an add or an edit, ends
// here.
void RefuseTakenNumber(int16_t taken);
void EnterListingDetails();

// The slot a new listing goes to, chosen under the file lock: `target` while it is still free (a
// deleted record, or the end of the file), else the lowest deleted record, else the end of the
// file. 0 when the file holds the most records it can and none is free.
int16_t ChooseFreeSlot(int16_t target);

}  // namespace bk
