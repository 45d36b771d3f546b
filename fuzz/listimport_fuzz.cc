// libFuzzer entry of the listimport target (fuzz/listimport_target.cpp).
#include <cstdio>

#include "fuzz/fuzz_targets.h"

// The programs under test print progress lines; libFuzzer's own report goes to stderr.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return bk::fuzz::ListImportTarget(data, size);
}
