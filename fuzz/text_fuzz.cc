// The text conversions on arbitrary bytes: no crash or undefined behaviour, and the strict and
// lenient number readers agree wherever both accept the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/runtime/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<int32_t> whole = bk::ParseWholeNumber(text);
  int16_t lenient = bk::TextToInt(text);
  if (whole && lenient != static_cast<int16_t>(static_cast<uint16_t>(*whole & 0xFFFF))) abort();
  // Plain decimal text must read as the C library reads it.
  if (whole && text.find('$') == std::string_view::npos) {
    std::string copy(text);
    long long reference = std::strtoll(copy.c_str(), nullptr, 10);
    if (reference != *whole) abort();
  }
  if (bk::UpperCase(text).size() != size || bk::ProperCase(text).size() != size) abort();
  std::string centred = bk::CenterText(text);
  if (size < 80 ? centred.size() != size + (80 - size) / 2 : centred != text) abort();
  if (bk::Clip255(text).size() > 255) abort();
  if (bk::TrimSpaces(text).size() > size) abort();
  (void)bk::IntToText(lenient);
  return 0;
}
