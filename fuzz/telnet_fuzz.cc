// libFuzzer entry of the telnet target (fuzz/telnet_target.cpp).
#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return bk::fuzz::TelnetTarget(data, size);
}
