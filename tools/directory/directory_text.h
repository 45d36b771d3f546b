// The text helpers the directory readers and writers share: making a read text clean UTF-8,
// ports, protocol names and lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/directory/board_directory.h"

namespace bk::directory {

// The content without a leading UTF-8 byte order mark.
std::string_view SkipBom(std::string_view content);
// Blanks (space, tab) removed from both ends.
std::string_view TrimBlanks(std::string_view text);
// ASCII letters in lower case; other bytes as they are.
std::string AsciiLower(std::string_view text);
// A text as a board keeps it: valid UTF-8 stays, every other byte is read as code page 437,
// control bytes are removed and blanks at both ends trimmed.
std::string CleanText(std::string_view raw);
// The lines of a text; a line ends at LF, CR LF or a lone CR, and the ends are not kept.
std::vector<std::string_view> SplitLines(std::string_view text);

// A port given as decimal digits (blanks around them allowed), or nothing when the text is not
// digits or the number is not a port.
std::optional<int> ParsePort(std::string_view text);

// "Telnet", "SSH", "RLogin".
const char* ProtocolName(ServiceProtocol protocol);
// The protocol a name stands for, in any letter case.
std::optional<ServiceProtocol> ProtocolFromName(std::string_view name);
// The port a service of the protocol listens on when the list names none.
int DefaultPort(ServiceProtocol protocol);

}  // namespace bk::directory
