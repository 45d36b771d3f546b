// LocalAnsi on arbitrary bytes: never a crash, never a write outside the window, never an
// accumulator past 255 bytes, the cursor always inside rows 1-23.
#include "door/runtime/local_screen.h"
#include "fuzz/fuzz_targets.h"

namespace bk::fuzz {
namespace {

constexpr Cell kMark{'#', 0x70};

}  // namespace

int LocalAnsiTarget(const uint8_t* data, size_t size) {
  ResetLocalScreen();
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) LocalScreen.At(col, row) = kMark;
  }
  for (size_t i = 0; i < size; ++i) {
    LocalAnsi(data[i]);
    FUZZ_CHECK(LocalAnsiPending() <= 255);
    FUZZ_CHECK(WhereX() >= 1 && WhereX() <= 80 && WhereY() >= 1 && WhereY() <= 23);
  }
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) FUZZ_CHECK(LocalScreen.At(col, row) == kMark);
  }
  return 0;
}

}  // namespace bk::fuzz
