// Readable test failures for the items a drop-file reader returns.
#pragma once

#include <ostream>

#include "door/runtime/drop_files.h"

namespace bk {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
inline void PrintTo(const DropFileFacts& f, std::ostream* os) {
  auto item = [os](const char* name, const auto& value) {
    *os << name << "=";
    // Tests presence, not value: a time limit of 0 prints "0", an absent one "-".
    if (value) {
      *os << *value;
    } else {
      *os << "-";
    }
    *os << " ";
  };
  item("user_name", f.user_name);
  item("ansi_enabled", f.ansi_enabled);
  item("security_level", f.security_level);
  item("baud_rate", f.baud_rate);
  item("time_limit", f.time_limit);
  item("com_port", f.com_port);
  item("node", f.node);
  // An absent line prints nothing; {2, -1} prints "line=2/-1".
  if (f.line) *os << "line=" << f.line->comm_type << "/" << f.line->handle;
}

}  // namespace bk
