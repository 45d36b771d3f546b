// The list download (Bkeep.Lst packed into bbslist.zip and sent), the protocol choice shared with
// the ads, and the run of an outside program.
#pragma once

#include <string>
#include <string_view>

namespace bk {

enum class TransferDirection { kSend, kReceive };

// The caller's answer to the protocol question, with the program it names and that program's
// command line for the direction asked (both empty when no entry was picked).
struct ProtocolPick {
  int entry = 0;      // 1-4, 0 for none
  bool quit = false;  // no entry because the caller pressed Q
  std::string program;
  std::string command;
  bool directory = false;  // no entry: the caller asked for SyncTERM's dialing directory
};

// The export, the protocol question and the send, in a folder of the download's own (BK and six
// characters, inside the working folder) that is removed afterwards.
void DownloadList();
// Bkeep.Lst in `folder` (the download's own, or the working folder), made anew: an old list
// there, in any letter case, is erased first.
void ExportList(const std::string& folder);
// With `offer_directory` (the list download while the Internet rows are on) the question also
// takes S, SyncTERM's dialing directory in place of the text list.
ProtocolPick ProtocolChoice(TransferDirection direction, bool offer_directory = false);
// SyncTERM's dialing directory of every live listing's saved services, syncterm.lst in `folder`
// (the download's own), made anew.
void ExportSyncTermList(const std::string& folder);
constexpr const char* kSyncTermListName = "syncterm.lst";
// Packs `folder`'s `list` (Bkeep.Lst, or syncterm.lst) into bbslist.zip and sends it with the
// program `pick` names, both programs run in that folder.
void SendList(const std::string& folder, const ProtocolPick& pick,
              const std::string& list = "bkeep.lst");
// Runs the program at `path` (DOS or Linux path) with the parameter string split on blanks, no
// shell, started in `folder`; in remote mode the caller's
// line is its standard input and output. Waits, and returns the program's exit status (128 + the
// signal that killed it), or -1 when it could not be started.
int RunProgram(const std::string& path, const std::string& params, const std::string& folder);

// The text of the caller's line after a failed transfer.
constexpr const char* kTransferFailedText = "Sorry, the transfer failed.";
// What a status of RunProgram says for the log: "exit status N" or "could not be started".
std::string ProgramOutcome(int status);
// A transfer that failed: the caller reads one line saying so (with a pause, so that it is read
// before the next screen), and the door's log gets `what` (which transfer, never a text the
// caller typed), `why` and the program's path and stored command line.
void TransferFailed(std::string_view what, std::string_view why, const std::string& program,
                    const std::string& command);

}  // namespace bk
