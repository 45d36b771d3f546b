// Little-endian numbers and length-prefixed texts at fixed offsets.
#include "door/data/record_codec.h"

#include <algorithm>
#include <cstring>

namespace bk {

// Going through unsigned keeps the bit pattern of a negative number: -2 is 0xFFFE, stored as FE
// FF.
void PutInt16(uint8_t* at, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void PutInt32(uint8_t* at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int16_t GetInt16(const uint8_t* at) {
  return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}

int32_t GetInt32(const uint8_t* at) {
  uint32_t v = 0;
  // Widened before the shift, as a high byte of 0x80 or more would not fit a signed int.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// Writes capacity + 1 bytes at `at`. Capacity must not exceed 255, or the length byte would wrap.
void PutText(uint8_t* at, size_t capacity, std::string_view text) {
  size_t length = std::min(text.size(), capacity);
  at[0] = static_cast<uint8_t>(length);
  std::memcpy(at + 1, text.data(), length);
  std::memset(at + 1 + length, 0, capacity - length);
}

// The length byte is capped, so a damaged one cannot carry the read past the field.
std::string GetText(const uint8_t* at, size_t capacity) {
  size_t length = std::min<size_t>(at[0], capacity);
  return std::string(reinterpret_cast<const char*>(at + 1), length);
}

}  // namespace bk
