// The version 1.3 protocol table converted into the current one.
#include "tools/common/protocol_conversion.h"

#include "door/data/record_file.h"
#include "door/runtime/environment.h"
#include "tools/common/one_record_file.h"
#include "tools/common/tool_console.h"

namespace bk {

// Builds the current protocol table by laying the old table's values over one that already has the
// newer fields. Both tables are loaded first, a missing file being created from its defaults; the
// merged record is then written to the new file, which takes the old name last. The old defaults
// are taken from the current ones, so the two sets agree in the fields they share.
OldProtocolTable Version13ProtocolDefaults() {
  const ProtocolTable current = DefaultProtocolTable();
  OldProtocolTable old;
  old.RecordNumber = 1;
  old.ArchiverPath = current.ArchiverPath;
  old.ArchiverCommand = current.ArchiverCommand;
  for (size_t i = 0; i < old.Protocol.size(); ++i) {
    old.Protocol[i] = {current.Protocol[i].Path, current.Protocol[i].SendCommand};
  }
  return old;
}

ProtocolTable Version14ProtocolDefaults() {
  ProtocolTable table = DefaultProtocolTable();
  table.Protocol[3].ReceiveCommand = "port 1 rz -r";
  return table;
}

void ConvertProtocolTable() {
  const OldProtocolTable old =
      LoadOrCreateOneRecord(kProtocolFileName, Version13ProtocolDefaults(), EncodeOldProtocolTable,
                            DecodeOldProtocolTable);
  ProtocolTable table = LoadOrCreateOneRecord(kNewProtocolFileName, Version14ProtocolDefaults(),
                                              EncodeProtocolTable, DecodeProtocolTable);

  table.RecordNumber = old.RecordNumber;
  table.ArchiverPath = old.ArchiverPath;
  table.ArchiverCommand = old.ArchiverCommand;
  // ReceiveCommand stays as loaded: an old entry has a single command, and that becomes
  // SendCommand.
  for (size_t i = 0; i < table.Protocol.size(); ++i) {
    table.Protocol[i].Path = old.Protocol[i].Path;
    table.Protocol[i].SendCommand = old.Protocol[i].Command;
  }
  ProtocolBytes bytes = EncodeProtocolTable(table);
  WriteRecord(Env.working_folder, kNewProtocolFileName, table.RecordNumber, bytes);

  ConsoleLine("Writing Protos.Dat");
  ShortPause();
  // Comes last, because until here Protos.Dat still has the old layout and the merged table is
  // only in Protos2.Dat.
  RenameDataFile(Env.working_folder, kNewProtocolFileName, kProtocolFileName);
}

}  // namespace bk
