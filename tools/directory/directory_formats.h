// Reading and writing the directory files sysops trade BBS lists in: the Telnet BBS Guide's
// bbslist.csv, SyncTERM's dialing directory syncterm.lst and Synchronet's sbbslist.json. All of
// it works on texts in memory; the caller reads and writes the files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/directory/board_directory.h"

namespace bk {

// Which format the content is in, by its content alone: INI sections with Address keys, JSON
// beginning with '[' or '{', or a CSV header line naming bbsName. A UTF-8 BOM is skipped.
DirectoryFormat DetectDirectoryFormat(std::string_view content);

// Readers. Texts that are not valid UTF-8 are taken as code page 437, byte by byte, so that
// every text of a board is UTF-8; control bytes (0-31, 127) are removed from every text.
DirectoryFile ReadTelnetGuideCsv(std::string_view content);  // entry: line the row starts on
DirectoryFile ReadSyncTermList(std::string_view content);    // entry: line of the section head
DirectoryFile ReadSbbsListJson(std::string_view content);    // entry: place in the array

// Writers. SyncTERM's list gets one section a service and a Modem section for the telephone
// number (a board with neither gets none), written in UTF-8; the JSON list has the shape
// ReadSbbsListJson reads, the telephone number as a "modem" service with the line's speeds.
std::string WriteSyncTermList(const std::vector<DirectoryBoard>& boards);
std::string WriteSbbsListJson(const std::vector<DirectoryBoard>& boards);

// The name under which entries of one board are merged: letters folded to lower case, a leading
// "the " and a trailing " bbs" removed, runs of blanks made one blank, no blanks at the ends.
std::string NormalisedBoardName(std::string_view name);

// An RFC 1123 host name (labels of 1-63 letters, digits and hyphens, no hyphen first or last,
// at most 253 bytes, an optional final dot, a top label that is not all digits), or an IPv4 or
// IPv6 literal without brackets.
bool ValidHost(std::string_view host);
// A TCP port: 1-65535.
bool ValidPort(int port);

// UTF-8 text in code page 437. A character with no CP437 form, or whose form is one of the
// control positions (1-31, 127), becomes '?' and its name ("U+20AC") is added to *unmapped once
// (unmapped may be null). Control characters are dropped. A byte that is not part of valid
// UTF-8 is taken as a CP437 byte already and passes as it is (a control byte is dropped).
std::string Utf8ToCp437(std::string_view utf8, std::vector<std::string>* unmapped);

}  // namespace bk
