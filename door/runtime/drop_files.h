// The BBS's drop files: each reader fills UserName, AnsiEnabled, SecurityLevel, BaudRate,
// TimeLimit and ComPort of Call from its file under Call.DropPath, or ends the program with its
// message (exit code 0).
#pragma once

#include <string_view>

namespace bk {

void ReadDoorSys();      // GAP: DOOR.SYS
void ReadPcboardSys();   // PCB: PCBOARD.SYS with USERS
void ReadSfdoorsDat();   // SF: SFDOORS.DAT
void ReadDorinfoDef();   // RBBS: DORINFO1.DEF
void ReadCallinfoBbs();  // WC: CALLINFO.BBS
void ReadTribbsSys();    // TRIBBS: TRIBBS.SYS
void ReadChainTxt();     // WWIV: CHAIN.TXT

// The reader for a BbsType keyword (already upper-cased), or nullptr.
using DropFileReader = void (*)();
DropFileReader FindDropFileReader(std::string_view keyword);

}  // namespace bk
