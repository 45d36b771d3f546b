// The in-process door of the key-input fuzz targets.
#include "fuzz/door_world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "door/app/door_state.h"
#include "door/base/ending.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/runtime/call_state.h"
#include "door/runtime/environment.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "fuzz/fuzz_targets.h"
#include "platform/console.h"

namespace bk::fuzz {
namespace {

// Bytes the caller's modem delivers between two looks of the door: a fast typist, and never
// enough to overflow the 1024-byte receive ring.
constexpr size_t kKeysPerWait = 16;

// Listings 5 and 6 carry this name in InfoBy. EntryFormTarget gives the caller the same spelling,
// while WriteDoorSys writes it in capitals.
constexpr const char* kCallerName = "Fuzz Caller";

std::string Encoded(const ListingRecord& l) {
  ListingBytes b = EncodeListing(l);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

// Env is pointed at the fakes, which are members here, and the hooks capture `this`, so the world
// must outlive everything the door runs. CleanScratchFolder empties the one folder all worlds
// share, so two worlds cannot be alive at once.
DoorWorld::DoorWorld(std::string_view keys, bool local) : keys_(keys), local_(local) {
  folder_ = CleanScratchFolder();
  Env.working_folder = folder_.string();

  Env.console = &console_;
  Env.clock = &clock_;
  Env.programs = &programs_;
  // Runs follow one another in the same process; this drops the state the last one left.
  StartDoorSession();

  if (local_) {
    // No device is made in local mode, so line_ stays null, which ShowWhenAsked takes as the sign
    // to print the screen instead.
    Env.open_line = [](int) { return std::unique_ptr<SerialDevice>(); };
    for (size_t i = 0; i < keys_.size(); ++i) {
      const uint8_t c = static_cast<uint8_t>(keys_[i]);
      // The pair 00 44 becomes one extended key 44, and ++i skips its second byte. A 0 at the very
      // end has no partner and goes in as a plain key.
      if (c == 0 && i + 1 < keys_.size()) {
        console_.PressExtended(static_cast<uint8_t>(keys_[++i]));
      } else {
        console_.keys.push_back({c, 0});
      }
    }
    // After the last key the sysop ends the door with F9.
    clock_.on_wait = [this] {
      // Tested at every wait, so F9 comes again if something other than the main menu took the
      // last one.
      if (console_.keys.empty()) console_.PressExtended(kScanF9);
    };
  } else {
    Env.open_line = [this](int) {
      auto device = std::make_unique<FakeSerialDevice>();
      // The opener owns the device; line_ only borrows it.
      line_ = device.get();
      return std::unique_ptr<SerialDevice>(std::move(device));
    };
    clock_.on_wait = [this] { FeedMore(); };
  }
}

DoorWorld::~DoorWorld() {
  // The hook goes first, so that a wait during ClosePort cannot call back into a world being torn
  // down.
  clock_.on_wait = nullptr;
  RegisterShutdown(nullptr);
  ClosePort();
  Env.open_line = nullptr;
  Env.working_folder.clear();
}

// Called at every wait in remote mode. A new batch goes out only once the device has handed over
// the last one: 40 keys leave as 16, 16 and 8. An empty device does not mean the door has read
// everything, hence the ReceiveReady test before the hang-up.
void DoorWorld::FeedMore() {
  if (line_ == nullptr || !line_->incoming.empty()) return;
  if (fed_ < keys_.size()) {
    const size_t n = std::min(kKeysPerWait, keys_.size() - fed_);
    line_->Feed(keys_.substr(fed_, n));
    fed_ += n;
  } else if (!ReceiveReady() || XoffHeld()) {
    // Every key is read, or the door waits on an XOFF that no later key releases (a hold has
    // no time limit while carrier lasts): the caller hangs up.
    line_->carrier = false;
  }
}

void DoorWorld::WriteDataFiles(int16_t sysop_level, bool extended_ansi) {
  std::string listings;
  for (int n = 1; n <= 6; ++n) {
    // Records 5 and 6 start as copies of built-ins 1 and 2, so the fields not set below still hold
    // plausible values.
    ListingRecord l = BuiltInListing(n <= 4 ? n : n - 4);
    // CheckDataFiles demands that the number equals the record's place, counted from 1.
    l.RecordNumber = static_cast<int16_t>(n);
    if (n > 4) {
      l.Status = kStatusEntered;
      l.InfoBy = kCallerName;
      l.BoardName = "Fuzz Board " + std::to_string(n);
      l.AreaCode = "555";
      l.Exchange = "555";
      l.LastFour = "010" + std::to_string(n);
      l.PhoneText = "(555) 555-010" + std::to_string(n);
      l.AdFile = n == 5 ? "FUZZ.ZIP" : "";
    }
    listings += Encoded(l);
  }
  WriteBytes(folder_ / kListingFileName, listings);
  // WriteBytes does not create folders and would end the process without this one. The file below
  // is the ad that record 5 names.
  std::filesystem::create_directory(folder_ / "ADS");
  WriteBytes(folder_ / "ADS/FUZZ.ZIP", "an ad");
  ColorScheme colors;
  colors.SysopLevel = sysop_level;
  colors.ExtendedAnsi = extended_ansi ? 1 : 0;
  ColorBytes c = EncodeColorScheme(colors);
  WriteBytes(folder_ / kColorFileName,
             std::string(reinterpret_cast<const char*>(c.data()), c.size()));
  WriteBytes(folder_ / "door.cfg", "GAP\r\n.\r\nFuzz Board\r\nFuzz Sysop\r\n0\r\n");
}

void DoorWorld::WriteDoorSys(int16_t security_level, bool ansi) {
  std::string s =
      "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nFUZZ CALLER\r\n"
      "CITY, ST\r\n555-1212\r\n555-1212\r\nPW\r\n" +
      std::to_string(security_level) + "\r\n1\r\n01/01/93\r\n3600\r\n60\r\n" +
      (ansi ? "GR" : "NG") + "\r\n";
  // The text above makes 20 lines, so these 18 bring the file to 38.
  for (int i = 21; i <= 38; ++i) s += "0\r\n";
  WriteBytes(folder_ / "DOOR.SYS", s);
}

int DoorWorld::Run(const std::function<void()>& body) {
  // Set here because the constructor's new session comes earlier, and taken from the fake clock
  // that the door itself reads.
  Call.LogonTime = clock_.SecondsSinceMidnight();
  return RunUntilExit(body);
}

// The division drops a partial record at the end, and a missing file counts as 0 records.
size_t DoorWorld::ListingRecords() const {
  return ReadBytes(folder_ / kListingFileName).size() / listing_layout::kRecordSize;
}

void DoorWorld::ShowWhenAsked() const {
  if (std::getenv("BK_FUZZ_SHOW") == nullptr) return;
  std::string shown;
  if (line_ != nullptr) {
    // Escape is shown as a tilde, so the caller's colour and cursor sequences stay readable and do
    // not act on the terminal.
    for (char c : line_->sent) shown += c == '\x1b' ? '~' : c;
  } else {
    for (int row = 1; row <= 25; ++row) shown += LocalScreen.RowText(row) + "\n";
  }
  std::fprintf(stderr, "%s\n[%zu records]\n", shown.c_str(), ListingRecords());
}

void DoorWorld::CheckDataFiles() const {
  const std::string listings = ReadBytes(folder_ / kListingFileName);
  // Must come before the loop: with a partial last record the memcpy would read past the end of
  // the string.
  FUZZ_CHECK(listings.size() % listing_layout::kRecordSize == 0);
  for (size_t k = 0; k * listing_layout::kRecordSize < listings.size(); ++k) {
    ListingBytes bytes;
    std::memcpy(bytes.data(), listings.data() + k * listing_layout::kRecordSize, bytes.size());
    const ListingRecord record = DecodeListing(bytes);
    FUZZ_CHECK(EncodeListing(record) == bytes);
    FUZZ_CHECK(record.RecordNumber == static_cast<int16_t>(k + 1));
  }
  // An absent file passes, and file_size would throw on it. WriteDataFiles makes no protocol file,
  // so that one is there only if the run created it.
  if (std::filesystem::exists(folder_ / kColorFileName)) {
    FUZZ_CHECK(std::filesystem::file_size(folder_ / kColorFileName) == color_layout::kRecordSize);
  }
  if (std::filesystem::exists(folder_ / kProtocolFileName)) {
    FUZZ_CHECK(std::filesystem::file_size(folder_ / kProtocolFileName) ==
               protocol_layout::kRecordSize);
  }
}

}  // namespace bk::fuzz
