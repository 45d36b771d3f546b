// The listings' part of the run's state, in one record: the sysop flag, the cards shown, the add
// under way with its claim, and the records the scans read into. The units reach the members
// through the names they have always used (`IsSysop`, `CardsShown`, ...), which are references
// into the one `Listings`. A new piece of the listings' run state is a new member here with its
// initial value, never a global of its own: a new session then starts it afresh with everything
// else (see door/app/door_state.h).
#pragma once

#include <cstdint>
#include <string>

#include "door/data/listing_record.h"
#include "door/listings/leftovers.h"

namespace bk {

// One add, from the free-slot search to the form's answer (add_listing.cpp).
struct AddState {
  int16_t target = 0;  // the slot the listing is meant for
  bool reused = false;
  std::string phone;  // the composed number the duplicate test looks for
  bool duplicate_found = false;
  int16_t duplicate = 0;
  // A record of this add is in the file at CurrentListing.RecordNumber: the claim written ahead
  // of an ad upload, or what the upload wrote over it.
  bool claimed = false;
  bool upload_wrote = false;
  std::string claimed_phone;  // the PhoneText of the claimed record as last written

  bool operator==(const AddState&) const = default;
};

struct ListingsState {
  bool is_sysop = false;
  int16_t cards_shown = 0;
  AddState add;
  // Held while an add's claim is: a node killed meanwhile leaves it for a later start to clean.
  // Its end (a new session's start) closes it.
  ClaimMarker claim_marker;
  // The records read by the add's whole-list scans; CurrentListing holds the new listing.
  ListingRecord add_scan_buffer;
  // The records read by the ad name's uniqueness scan; CurrentListing stays as it is.
  ListingRecord ad_scan_buffer;
  // The listing as it was read when the caller chose it for an edit or a deletion: a save or a
  // deletion writes only while the file still holds exactly this.
  ListingRecord chosen;
};

// The listings' state of the current run. Only a new session constructs it afresh.
extern ListingsState Listings;

// True when the caller counts as the sysop; decided once at start-up by the main menu (false
// until then).
extern bool& IsSysop;

}  // namespace bk
