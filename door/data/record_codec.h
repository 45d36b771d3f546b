// Little-endian fields and length-prefixed texts at fixed offsets, shared by every record codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bk {

void PutInt16(uint8_t* at, int16_t value);
void PutInt32(uint8_t* at, int32_t value);
int16_t GetInt16(const uint8_t* at);
int32_t GetInt32(const uint8_t* at);
// string[capacity]: a length byte and capacity bytes; a longer text is cut, the rest is zero.
void PutText(uint8_t* at, size_t capacity, std::string_view text);
std::string GetText(const uint8_t* at, size_t capacity);

}  // namespace bk
