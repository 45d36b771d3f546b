// LocalAnsi on arbitrary bytes: never a crash, never a write outside the window, never an
// accumulator past 255 bytes, the cursor always inside rows 1-23.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/runtime/local_screen.h"

namespace {

constexpr bk::Cell kMark{'#', 0x70};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bk::ResetLocalScreen();
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) bk::LocalScreen.At(col, row) = kMark;
  }
  for (size_t i = 0; i < size; ++i) {
    bk::LocalAnsi(data[i]);
    if (bk::LocalAnsiPending() > 255) abort();
    if (bk::WhereX() < 1 || bk::WhereX() > 80 || bk::WhereY() < 1 || bk::WhereY() > 23) abort();
  }
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (!(bk::LocalScreen.At(col, row) == kMark)) abort();
    }
  }
  return 0;
}
