// PLACEHOLDER until the list download is built.
#include "door/listings/list_download.h"

namespace bk {

std::string WorkingProgram;
std::string WorkingCommand;

void DownloadList() {}
void ExportList() {}
ProtocolPick ProtocolChoice(TransferDirection) { return {}; }
void SendList() {}
void RunProgram(const std::string&, const std::string&) {}

}  // namespace bk
