#include "door/listings/door_state.h"

#include <functional>
#include <memory>

#include "door/data/color_scheme.h"
#include "door/data/listing_db.h"
#include "door/data/protocol_table.h"
#include "door/listings/listing_card.h"
#include "door/listings/main_menu.h"
#include "door/runtime/call_state.h"
#include "door/runtime/charset.h"
#include "door/runtime/ending.h"
#include "door/runtime/input.h"
#include "door/runtime/local_screen.h"
#include "door/runtime/serial_port.h"
#include "door/screens/color_roles.h"
#include "door/setup/setup_menu.h"
#include "tests/unit/door_test.h"

namespace bk {
namespace {

// One piece of the run's state: how a run leaves it changed, and whether it is
// back as a fresh process has it.
struct Piece {
  const char *name;
  std::function<void()> dirty;
  std::function<bool()> fresh;
};

class DoorStateTest : public DoorTest {
protected:
  bool shutdown_ran_ = false;
};

TEST_F(DoorStateTest, ResetPutsEveryPieceBack) {
  const Piece pieces[] = {
      {"registered shutdown",
       [this] { RegisterShutdown([this] { shutdown_ran_ = true; }); },
       [this] {
         shutdown_ran_ = false;
         RunUntilEnd([] { EndProgram(0); });
         return !shutdown_ran_;
       }},
      {"caller's line", [this] { GoRemote(); }, [] { return !PortOpen(); }},
      {"call",
       [] {
         Call.UserName = "Left Over";
         Call.AnsiEnabled = false;
         Call.InChat = true;
         Call.TimeLimit = 5;
       },
       [] {
         return Call.UserName.empty() && Call.AnsiEnabled && !Call.InChat &&
                Call.TimeLimit == 60;
       }},
      {"caller's character set", [] { CallerCharset = Charset::kUtf8; },
       [] { return CallerCharset == Charset::kCp437; }},
      // A lone ESC with a byte after it: the byte is held back for the next
      // key.
      {"byte held back from a key",
       [this] {
         GoRemote();
         line_->Feed("\x1bx");
         ReadCallerKey();
       },
       [this] {
         GoRemote(); // a new caller's empty line: nothing waits on it
         const bool waiting = KeyWaiting();
         ClosePort();
         Call.BaudRate = 0;
         return !waiting;
       }},
      {"local screen",
       [] {
         LocalWriteText("left over");
         SetLocalAttribute(0x1E);
       },
       [] { return LocalScreen == Cells{} && LocalAttribute() == 7; }},
      {"colour scheme",
       [] {
         Colors.BoxLineColor = 12;
         Colors.ExtendedAnsi = 1;
       },
       [] {
         ColorScheme unread;
         unread.ExtendedAnsi = 0;
         return Colors == unread && !ExtendedAnsiActive();
       }},
      {"protocols", [] { Protocols.Protocol[0].Path = "/left/over"; },
       [] { return Protocols == DefaultProtocolTable(); }},
      {"listings",
       [] {
         ListingCount = 9;
         CurrentListing.BoardName = "Left Over";
       },
       [] { return ListingCount == 0 && CurrentListing == ListingRecord{}; }},
      {"cards shown", [] { CardsShown = 3; }, [] { return CardsShown == 0; }},
      {"sysop", [] { IsSysop = true; }, [] { return !IsSysop; }},
      {"setup quit", [] { SetupQuit = true; }, [] { return !SetupQuit; }},
  };
  // Each piece is dirtied and looked at alone first, so that every look can see
  // a change.
  for (const Piece &p : pieces) {
    SCOPED_TRACE(p.name);
    p.dirty();
    EXPECT_FALSE(p.fresh()) << "dirtying left it as fresh";
    StartDoorSession();
    EXPECT_TRUE(p.fresh());
  }
  // Then all at once, as a run leaves them.
  for (const Piece &p : pieces)
    p.dirty();
  StartDoorSession();
  for (const Piece &p : pieces) {
    SCOPED_TRACE(p.name);
    EXPECT_TRUE(p.fresh());
  }
}

} // namespace
} // namespace bk
