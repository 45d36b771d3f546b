#include "door/app/door_state.h"

#include <memory>

#include "door/base/ending.h"
#include "door/data/record_state.h"
#include "door/data/services_store.h"
#include "door/listings/listing_card.h"
#include "door/listings/listings_state.h"
#include "door/runtime/runtime_state.h"
#include "door/runtime/serial_port.h"
#include "door/setup/setup_state.h"

namespace bk {

namespace {

// Ends `state` and constructs a new one in its place, so that every reference into it stays
// valid and refers to the new one.
template <typename State>
void Renew(State& state) {
  std::destroy_at(&state);
  std::construct_at(&state);
}

}  // namespace

void StartDoorSession() {
  RegisterShutdown(nullptr);
  // What was sent on the line still goes out, and the line is closed as ClosePort always closes
  // it; the new runtime state then drops the closed device.
  ClosePort();
  // The services store's connection is a cache of the file, not state of the call: it is
  // closed, and opened again by the first use.
  ResetServicesStore();
  Renew(Runtime);
  Renew(Records);
  Renew(Listings);
  Renew(SetupRun);
}

}  // namespace bk
