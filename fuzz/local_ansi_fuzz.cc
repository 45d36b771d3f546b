// libFuzzer entry of the local_ansi target (fuzz/local_ansi_target.cpp).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return bk::fuzz::LocalAnsiTarget(data, size);
}
