// A fixed-size record copied out of a file's bytes read whole, for the record decoders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bk {

// The N bytes at `offset` of `bytes`. A file too short for them fails the test; the missing
// bytes are zero.
template <size_t N>
std::array<uint8_t, N> RecordBytes(std::string_view bytes, size_t offset = 0) {
  std::array<uint8_t, N> record{};
  EXPECT_LE(offset + N, bytes.size()) << "the file is too short for a record at " << offset;
  if (offset < bytes.size()) {
    std::memcpy(record.data(), bytes.data() + offset, std::min(N, bytes.size() - offset));
  }
  return record;
}

}  // namespace bk
