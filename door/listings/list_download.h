// The list download (Bkeep.Lst packed into bbslist.zip and sent), the protocol choice shared with
// the ads, and the run of an outside program.
#pragma once

#include <string>

namespace bk {

extern std::string WorkingProgram;
extern std::string WorkingCommand;

enum class TransferDirection { kSend, kReceive };

struct ProtocolPick {
  int entry = 0;        // 1-4, 0 for none
  bool quit = false;    // no entry because the caller pressed Q
};

void DownloadList();
void ExportList();
ProtocolPick ProtocolChoice(TransferDirection direction);
void SendList();
// Runs the program at `path` (DOS or Linux path) with the parameter string split on blanks, no
// shell; in remote mode the caller's line is its standard input and output. Waits; reads no result.
void RunProgram(const std::string& path, const std::string& params);

}  // namespace bk
