// Little-endian numbers and length-prefixed texts at fixed offsets.
#include "door/base/record_codec.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "door/base/text.h"

namespace bk {
namespace {

// The `width` bytes at `offset`, which the record must hold.
template <typename Byte>
std::span<Byte> Field(std::span<Byte> record, size_t offset, size_t width) {
  // The width is compared with what is left after the offset, because offset + width could wrap
  // round; the first test keeps that subtraction from going below zero.
  assert(offset <= record.size() && width <= record.size() - offset);
  return record.subspan(offset, width);
}

}  // namespace

void PutInt16(std::span<uint8_t> record, size_t offset, int16_t value) {
  std::span<uint8_t> at = Field(record, offset, 2);
  // Unsigned, so that the shift yields the plain bit pattern: -2 becomes 0xFFFE and is stored as
  // FE FF.
  uint16_t v = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutInt32(std::span<uint8_t> record, size_t offset, int32_t value) {
  std::span<uint8_t> at = Field(record, offset, 4);
  uint32_t v = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int16_t GetInt16(std::span<const uint8_t> record, size_t offset) {
  std::span<const uint8_t> at = Field(record, offset, 2);
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

int32_t GetInt32(std::span<const uint8_t> record, size_t offset) {
  std::span<const uint8_t> at = Field(record, offset, 4);
  uint32_t v = 0;
  // Each byte is widened before the shift, as a plain int would have the top byte shifted into its
  // sign bit.
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

void PutText(std::span<uint8_t> record, size_t offset, size_t capacity, std::string_view text) {
  assert(capacity <= kMaxText);
  std::span<uint8_t> at = Field(record, offset, 1 + capacity);
  size_t length = std::min(text.size(), capacity);
  at[0] = static_cast<uint8_t>(length);
  std::memcpy(at.data() + 1, text.data(), length);
  // Clears the tail so that nothing of a longer earlier text stays in the record: "AB" with
  // capacity 5 is stored as 02 41 42 00 00 00.
  std::memset(at.data() + 1 + length, 0, capacity - length);
}

// The view points into the record itself, so it holds only while those bytes live and stay
// unchanged; GetText makes a copy that outlasts them.
std::string_view TextView(std::span<const uint8_t> record, size_t offset, size_t capacity) {
  std::span<const uint8_t> at = Field(record, offset, 1 + capacity);
  size_t length = std::min<size_t>(at[0], capacity);
  return std::string_view(reinterpret_cast<const char*>(at.data() + 1), length);
}

std::string GetText(std::span<const uint8_t> record, size_t offset, size_t capacity) {
  return std::string(TextView(record, offset, capacity));
}

}  // namespace bk
