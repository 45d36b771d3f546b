// The caller's character set. The door, its local screen and its files work in code page 437; a
// caller whose terminal speaks UTF-8 gets the door's output translated on the way out and what it
// types decoded on the way in. Only what crosses the line is translated.
#pragma once

#include <string>
#include <string_view>

namespace bk {

enum class Charset { kCp437, kUtf8 };

// The character set of the current caller's terminal (cp437 until ChooseCallerCharset runs).
// Under cp437 a typed whole UTF-8 character is still read as that character (see GetKey).
extern Charset& CallerCharset;  // a member of the run's RuntimeState

// BOARDKEEP_CHARSET: "cp437", "utf8" (or "utf-8") and "auto", in any letter case. Anything else,
// unset included, is auto: the probe tells a BBS terminal from a UTF-8 one, and a BBS that
// translates the door's output itself turns the probe into two columns, so cp437 is chosen
// there too. A sysop sets cp437 to skip the probe.
enum class CharsetSetting { kCp437, kUtf8, kAuto };
CharsetSetting ParseCharsetSetting(std::string_view text);

// Settles CallerCharset from BOARDKEEP_CHARSET, before the title. Under auto a remote caller with
// ANSI is asked where its cursor stands after one two-byte UTF-8 character (ProbeUtf8Terminal);
// a caller without ANSI, or in local mode, stays cp437.
void ChooseCallerCharset();
// Writes a two-byte UTF-8 character at the start of the caller's line, asks for the cursor's
// position, and erases the line again. True when the cursor moved one column: the terminal
// decodes UTF-8. A terminal that does not answer within about two seconds is taken as cp437.
bool ProbeUtf8Terminal();

// The bytes the caller's terminal gets for door text: the text itself under cp437, its UTF-8 form
// under utf8 (valid until the next call).
std::string_view CallerBytes(std::string_view text);
// The UTF-8 form of code page 437 text; controls (0-31, 127) and ASCII stay as they are.
std::string Cp437TextAsUtf8(std::string_view text);

// A caller's name as a drop file gives it, made fit to store and to show other callers: a name
// that is valid UTF-8 is converted to code page 437 (a character with no form there becomes '?'),
// any other name is taken as code page 437 already; control bytes (0-31, 127) and the C1 controls
// are removed, so no name can carry a terminal command.
std::string CleanCallerName(std::string_view raw);

}  // namespace bk
