// libFuzzer entry of the text target (fuzz/text_target.cpp).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return bk::fuzz::TextTarget(data, size);
}
