// libFuzzer entry of the convert target (fuzz/convert_target.cpp).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return bk::fuzz::ConvertTarget(data, size);
}
