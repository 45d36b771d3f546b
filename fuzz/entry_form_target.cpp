// The listing entry form on random keys, over listing 5 (the caller's own, with an ad): every
// field by its letter, the ad upload, the save question. The form returns or the call ends with
// exit code 0; the database keeps its six whole records.
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/listings/entry_form.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/serial_port.h"
#include "fuzz/door_world.h"
#include "fuzz/fuzz_targets.h"

namespace bk::fuzz {

int EntryFormTarget(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool ansi = data[0] & 1;
  DoorWorld world(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), false);
  world.WriteDataFiles(0, data[0] & 2);
  Call.UserName = "Fuzz Caller";
  Call.AnsiEnabled = ansi;
  Call.BaudRate = 2400;
  Call.ComPort = 1;
  OpenPort(1);
  LoadColorScheme(Env.working_folder);
  CountListings(Env.working_folder);
  ReadListing(Env.working_folder, 5, CurrentListing);
  const int code = world.Run([] { EditListingForm(); });
  FUZZ_CHECK(code == 0);
  world.ShowWhenAsked();
  world.CheckDataFiles();
  FUZZ_CHECK(world.ListingRecords() == 6);
  return 0;
}

}  // namespace bk::fuzz
