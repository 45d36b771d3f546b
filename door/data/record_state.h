// The records' part of the run's state, in one record: the colour scheme, the protocol table, the
// listing count and the current listing, the door's settings. The units reach the members through
// the names they have always used (`Colors`, `Protocols`, `ListingCount`, `CurrentListing`,
// Settings()), which are references into the one `Records`. A new piece of the records' run
// state is a new member here with its initial value, never a global of its own: a new session
// then starts it afresh with everything else (see door/app/door_state.h).
#pragma once

#include <cstdint>

#include "door/data/color_scheme.h"
#include "door/data/listing_record.h"
#include "door/data/protocol_table.h"
#include "door/data/services_store.h"
#include "door/data/settings.h"

namespace bk {

struct RecordState {
  // Until Color.Dat is read: the default colours in the plain look.
  ColorScheme colors = SchemeBeforeColorFile();
  // Until Protos.Dat is read: the built-in table.
  ProtocolTable protocols = DefaultProtocolTable();
  // Until start-up counts BrdKeep.Dat: no listing counted, none current.
  int16_t listing_count = 0;
  ListingRecord current_listing;
  // The services of the listing being added or edited: as read when it was chosen (an add
  // starts with none), and as the save writes them.
  ServicesRead chosen_services;
  ListingServices current_services;
  // Until start-up reads BoardKeep.ini: the defaults.
  DoorSettings settings;

  bool operator==(const RecordState&) const = default;
};

// The records' state of the current run. Only a new session constructs it afresh.
extern RecordState Records;

}  // namespace bk
