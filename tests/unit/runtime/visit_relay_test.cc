// The visit's watch for a ZModem transfer passing through it, on byte strings split as reads
// split them.
#include "door/runtime/visit_relay.h"

#include <gtest/gtest.h>

#include <string>

namespace bk {
namespace {

// Look returns the offset in the given bytes where a transfer starts, or this value when none
// starts there.
constexpr size_t kNone = std::string_view::npos;
// A ZModem hex header is two pads, ZDLE and B, then the type as two hex digits: 00 here, 01 and 08
// in the next two. The literal is cut before the B because B is a hex digit and would join the
// escape.
const std::string kZrqinit =
    "**\x18"
    "B00000000000000\r\x8a\x11";
const std::string kZrinit =
    "**\x18"
    "B0100000023be50\r\x8a\x11";
const std::string kZfin =
    "**\x18"
    "B0800000000022d\r\x8a";

TEST(TransferWatchTest, AZmodemHeaderFromEitherSideStartsATransferWhereverItIsSplit) {
  for (size_t cut = 0; cut <= 6; ++cut) {
    SCOPED_TRACE(cut);
    TransferWatch watch;
    const std::string text = "Menu text \x1b[1m";
    const std::string first = text + kZrqinit.substr(0, cut);
    const size_t at = watch.Look(TransferWatch::kFromBoard, first);
    // Four bytes, "**", ZDLE and B, are enough to recognise a header. With fewer, the watch has to
    // remember them until the next read completes the start.
    if (cut < 4) {
      EXPECT_EQ(at, kNone);
      EXPECT_FALSE(watch.Active());
      // The header's start was passed already: the transfer starts with these bytes.
      EXPECT_EQ(watch.Look(TransferWatch::kFromBoard, kZrqinit.substr(cut)), 0u);
    } else {
      // The offset points at the first pad, so the menu text before it still counts as ordinary
      // output.
      EXPECT_EQ(at, text.size());
    }
    EXPECT_TRUE(watch.Active());
    // Once under way, no later header starts another.
    EXPECT_EQ(watch.Look(TransferWatch::kFromCaller, kZrinit), kNone);
    EXPECT_TRUE(watch.Active());
  }
  TransferWatch from_caller;
  EXPECT_EQ(from_caller.Look(TransferWatch::kFromCaller, "rz\r" + kZrinit), 3u);
  EXPECT_TRUE(from_caller.Active());
}

TEST(TransferWatchTest, ATransferEndsWhenBothSidesHaveSentZfinOrEitherCancels) {
  TransferWatch watch;
  watch.Look(TransferWatch::kFromBoard, kZrqinit);
  watch.Look(TransferWatch::kFromCaller, kZrinit);
  // The cut falls between the two type digits, "0" and "8", so the type must be pieced together
  // across two reads.
  watch.Look(TransferWatch::kFromBoard, "data" + kZfin.substr(0, 5));
  watch.Look(TransferWatch::kFromBoard, kZfin.substr(5));
  EXPECT_TRUE(watch.Active()) << "one side's ZFIN is not the end";
  watch.Look(TransferWatch::kFromBoard, kZfin);
  EXPECT_TRUE(watch.Active()) << "the same side twice is not the end either";
  watch.Look(TransferWatch::kFromCaller, kZfin);
  EXPECT_FALSE(watch.Active());
  // Plain text afterwards starts nothing.
  EXPECT_EQ(watch.Look(TransferWatch::kFromBoard, "OO Back at the menu **"), kNone);
  EXPECT_FALSE(watch.Active());

  for (TransferWatch::Side side : {TransferWatch::kFromCaller, TransferWatch::kFromBoard}) {
    SCOPED_TRACE(side);
    TransferWatch cancelled;
    cancelled.Look(TransferWatch::kFromBoard, kZrqinit);
    cancelled.Look(side, "\x18\x18\x18");
    EXPECT_TRUE(cancelled.Active()) << "a ZDLE pair is no cancel";
    // Five CAN bytes in a row are the cancel, and it counts from either side, whichever one
    // started the transfer. The backspaces after them change nothing.
    cancelled.Look(side, "\x18\x18\x18\x18\x18\b\b\b\b\b");
    EXPECT_FALSE(cancelled.Active());
  }
}

TEST(CallerKeysTest, AUtf8CallersCharactersReachTheBoardAsCp437) {
  struct Case {
    const char* name;
    std::string keys;
    std::string board;
  };
  const Case cases[] = {
      {"ASCII and controls as they are", "ab\r\x1b[A\x7f", "ab\r\x1b[A\x7f"},
      {"accented letters", "caf\xc3\xa9 \xc3\xbc", "caf\x82 \x81"},
      {"a box character", "\xe2\x95\xac", "\xce"},
      {"no code page 437 form", "\xe2\x82\xac!", "?!"},
      {"bytes that are no character", "\xff\x80x\xc3(", "\xff\x80x\xc3("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string held;
    EXPECT_EQ(CallerKeysAsCp437(c.keys, held), c.board);
    // None of these inputs ends inside a character. Even 0xC3 before "(" is passed on at once,
    // because "(" cannot continue it.
    EXPECT_EQ(held, "");
  }
  // A character cut off by the end of a read waits for its rest.
  std::string held;
  // The caller of CallerKeysAsCp437 owns the held bytes and must pass the same string with the
  // next read. Here E2 95 waits, and AC completes the box character 0xCE.
  EXPECT_EQ(CallerKeysAsCp437("x\xe2\x95", held), "x");
  EXPECT_EQ(held, "\xe2\x95");
  EXPECT_EQ(CallerKeysAsCp437("\xacy", held), "\xcey");
  EXPECT_EQ(held, "");
}

TEST(VisitAddressTest, AnIpv6LiteralIsBracketed) {
  EXPECT_EQ(VisitAddress("127.0.0.1", 23), "127.0.0.1:23");
  // Without brackets the colons of the address would run into the one before the port.
  EXPECT_EQ(VisitAddress("::1", 2323), "[::1]:2323");
  EXPECT_EQ(VisitAddress("bbs.example.net", 513), "bbs.example.net:513");
}

}  // namespace
}  // namespace bk
