// Little-endian fields and length-prefixed texts at fixed offsets, shared by every record codec.
// Each reads or writes inside the record it is given; a field must lie wholly inside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bk {

void PutInt16(std::span<uint8_t> record, size_t offset, int16_t value);
void PutInt32(std::span<uint8_t> record, size_t offset, int32_t value);
int16_t GetInt16(std::span<const uint8_t> record, size_t offset);
int32_t GetInt32(std::span<const uint8_t> record, size_t offset);
// string[capacity]: a length byte and capacity bytes (capacity at most kMaxText, as the length is
// one byte); a longer text is cut, the rest is zero.
void PutText(std::span<uint8_t> record, size_t offset, size_t capacity, std::string_view text);
// The first `length` characters; a length byte above the capacity is taken as the capacity.
std::string GetText(std::span<const uint8_t> record, size_t offset, size_t capacity);
std::string_view TextView(std::span<const uint8_t> record, size_t offset, size_t capacity);

}  // namespace bk
