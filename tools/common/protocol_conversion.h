// The protocol step of convmid: Protos.Dat from the 2562-byte table of version 1.3 to the current
// 4868-byte table, through Protos2.Dat.
#pragma once

#include "door/data/protocol_table.h"
#include "tools/common/old_records.h"

namespace bk {

constexpr const char* kNewProtocolFileName = "Protos2.Dat";

// What a missing version 1.3 Protos.Dat is created with.
OldProtocolTable Version13ProtocolDefaults();
// What a missing Protos2.Dat is created with: the door's defaults, but ZModem receives with
// "port 1 rz -r".
ProtocolTable Version14ProtocolDefaults();

// Converts Protos.Dat; the fields that version 1.3 lacked come from Protos2.Dat (or its
// defaults). Prints "Writing Protos.Dat".
void ConvertProtocolTable();

}  // namespace bk
