#include "door/app/door_state.h"

#include <filesystem>
#include <memory>
#include <string>

#include "door/app/main_menu.h"
#include "door/base/ending.h"
#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/data/record_state.h"
#include "door/data/settings.h"
#include "door/listings/listing_card.h"
#include "door/listings/listings_state.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/door_log.h"
#include "door/runtime/environment.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/runtime_state.h"
#include "door/runtime/serial_port.h"
#include "door/screens/color_roles.h"
#include "door/setup/setup_menu.h"
#include "door/setup/setup_state.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

namespace fs = std::filesystem;

// A line that tells, after the driver has let go of it, what it was sent and how often it was
// closed and destroyed.
struct LineRecord {
  std::string sent;
  int closes = 0;
  int destroyed = 0;
};

class RecordedLine final : public SerialDevice {
 public:
  explicit RecordedLine(LineRecord* record) : record_(record) {}
  ~RecordedLine() override { ++record_->destroyed; }
  void Configure(int32_t, int, int, int) override {}
  size_t Read(uint8_t*, size_t) override { return 0; }
  void Write(const uint8_t* data, size_t n) override {
    record_->sent.append(reinterpret_cast<const char*>(data), n);
  }
  bool Carrier() override { return true; }
  bool HandlesXonXoff() const override { return true; }
  void Close() override { ++record_->closes; }
  int InputFd() const override { return -1; }
  int ChildFd() const override { return -1; }

 private:
  LineRecord* record_;
};

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class DoorSessionTest : public DoorTest {};

// A run leaves its mark on every layer's state, through the door's own procedures where there
// is one; a new session is then, member for member, what a fresh process has.
TEST_F(DoorSessionTest, ANewSessionIsACleanOne) {
  const size_t descriptors_before = OpenDescriptors();
  bool shutdown_ran = false;
  RegisterShutdown([&] { shutdown_ran = true; });

  // The runtime: a caller on the line, a key byte held back, the local screen written with an
  // escape half read, the log's call started.
  GoRemote();
  Call.UserName = "Left Over";
  Call.TimeLimit = 5;
  Call.InChat = true;
  CallerCharset = Charset::kUtf8;
  line_->Feed("\x1bx");
  ReadCallerKey();  // a lone ESC: the x waits for the next key
  LocalWriteText("left over");
  SetLocalAttribute(0x1E);
  LocalAnsi(27);
  LocalAnsi('[');
  ASSERT_EQ(2u, LocalAnsiPending());
  LogCallStart();
  // The records: the list counted and one listing read, the scheme and the protocols changed,
  // the settings saved.
  EnsureListingDatabase(Env.working_folder);
  CountListings(Env.working_folder);
  ASSERT_GT(ListingCount, 0);
  ReadListing(Env.working_folder, 1, CurrentListing);
  Colors.BoxLineColor = 12;
  Colors.ExtendedAnsi = 1;
  ASSERT_TRUE(ExtendedAnsiActive());
  Protocols.Protocol[0].Path = "/left/over";
  DoorSettings changed = Settings();
  changed.visit_only_up = !changed.visit_only_up;
  ASSERT_TRUE(SaveDoorSettings(Env.working_folder, changed));
  // The listings: a sysop, cards shown, an add holding its claim, the buffers filled.
  IsSysop = true;
  CardsShown = 3;
  Listings.add.target = 7;
  Listings.add.claimed = true;
  Listings.add.phone = "555-1212";
  Listings.claim_marker.Hold(7, CurrentListing);
  ASSERT_TRUE(Listings.claim_marker.Held());
  Listings.add_scan_buffer = CurrentListing;
  Listings.ad_scan_buffer = CurrentListing;
  Listings.chosen = CurrentListing;
  // The setup.
  SetupQuit = true;

  // Every change above is one the checks below can see.
  ASSERT_NE(Records, RecordState{});
  ASSERT_NE(Call, CallState{});
  ASSERT_NE(Runtime.screen, ScreenState{});

  StartDoorSession();

  // The whole of each record that can be compared whole: a member added later is covered too.
  EXPECT_EQ(RecordState{}, Records);
  EXPECT_EQ(SetupState{}, SetupRun);
  EXPECT_EQ(CallState{}, Call);
  EXPECT_EQ(ScreenState{}, Runtime.screen);
  EXPECT_EQ(AddState{}, Listings.add);
  // The scheme before Color.Dat is read is the plain look.
  EXPECT_FALSE(ExtendedAnsiActive());
  EXPECT_EQ(DefaultProtocolTable(), Protocols);
  EXPECT_EQ(0, ListingCount);
  // The rest member by member.
  EXPECT_EQ(Charset::kCp437, CallerCharset);
  EXPECT_EQ(Cells{}, LocalScreen);
  EXPECT_EQ(7, LocalAttribute());
  EXPECT_EQ(0u, LocalAnsiPending());
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(0u, PendingOutput());
  EXPECT_EQ(nullptr, SendLimitPassed());
  EXPECT_TRUE(Runtime.held_back.empty());
  EXPECT_FALSE(Runtime.call_started);
  EXPECT_TRUE(Runtime.noted_ending.empty());
  EXPECT_FALSE(IsSysop);
  EXPECT_EQ(0, CardsShown);
  EXPECT_FALSE(Listings.claim_marker.Held());
  EXPECT_EQ(ListingRecord{}, Listings.add_scan_buffer);
  EXPECT_EQ(ListingRecord{}, Listings.ad_scan_buffer);
  EXPECT_EQ(ListingRecord{}, Listings.chosen);
  // What the run held is let go: the claim's descriptor is closed.
  EXPECT_EQ(descriptors_before, OpenDescriptors());
  // No shutdown of the run before runs at this run's end.
  EXPECT_EQ(0, RunUntilEnd([] { EndProgram(0); }));
  EXPECT_FALSE(shutdown_ran);
  // A new caller's empty line: no byte of the last call's key waits on it.
  GoRemote();
  EXPECT_FALSE(KeyWaiting());
}

// The line of the run before is flushed and closed once, as its own end closes it, and then let
// go; a line already closed by the run's end is not closed again.
TEST_F(DoorSessionTest, ANewSessionClosesTheLineOnce) {
  struct Case {
    const char* name;
    bool closed_by_the_run;
  };
  for (const Case& c :
       {Case{"line still open", false}, Case{"line closed at the run's end", true}}) {
    SCOPED_TRACE(c.name);
    LineRecord record;
    AttachLine(std::make_unique<RecordedLine>(&record));
    Call.BaudRate = 2400;
    RemoteWrite("last words");
    if (c.closed_by_the_run) ClosePort();
    StartDoorSession();
    EXPECT_EQ("last words", record.sent);
    EXPECT_EQ(1, record.closes);
    EXPECT_EQ(1, record.destroyed);
    EXPECT_FALSE(PortOpen());
  }
}

}  // namespace
}  // namespace bk
