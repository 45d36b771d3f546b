// Test names for the cases of a value-parameterised test, made from their descriptions.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace bk {

// "GetKey typed ahead" becomes "GetKeyTypedAhead": letters and digits are kept, each word starts
// with a capital, and everything else is dropped (a test name holds only letters, digits and _);
// an apostrophe stays inside its word ("DetectAnsi's" becomes "DetectAnsis").
inline std::string CaseName(std::string_view text) {
  std::string name;
  bool word_start = true;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'') continue;
    if (std::isalnum(byte) == 0) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(byte)) : c;
    word_start = false;
  }
  return name;
}

}  // namespace bk
