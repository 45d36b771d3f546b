/*
 * Turns the screen's cells into plain text, dropping attributes and cursor.
 */
#include "platform/cells.h"

namespace bk {

std::string Cells::RowText(int row) const {
  std::string text;
  for (int col = 1; col <= kScreenColumns; ++col) text += static_cast<char>(At(col, row).ch);
  return text;
}

std::string Cells::DebugDump() const {
  std::string dump;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = RowText(row);
    // On a blank row npos + 1 wraps to 0, erasing everything.
    line.erase(line.find_last_not_of(' ') + 1);
    dump += line + "\n";
  }
  return dump;
}

}  // namespace bk
