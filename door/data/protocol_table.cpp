// Protos.Dat: the archiver and protocol table, its codec, its defaults and its one record.
#include "door/data/protocol_table.h"

#include <algorithm>

#include "door/base/record_codec.h"
#include "door/base/text.h"
#include "door/data/record_file.h"

namespace bk {

namespace {

namespace P = protocol_layout;

// Pairs a text's offset with the member that holds it, so that encoding and decoding walk one
// table and cannot disagree. A new text needs its row here to be stored at all.
struct TextField {
  size_t offset;
  std::string ProtocolTable::*field;
};

constexpr TextField kTextFields[] = {
    {P::kArchiverPath, &ProtocolTable::ArchiverPath},
    {P::kArchiverCommand, &ProtocolTable::ArchiverCommand},
    {P::kScannerPath, &ProtocolTable::ScannerPath},
    {P::kScannerCommand, &ProtocolTable::ScannerCommand},
    {P::kHsLinkPath, &ProtocolTable::HsLinkPath},
    {P::kHsLinkCommandA, &ProtocolTable::HsLinkCommandA},
    {P::kHsLinkCommandB, &ProtocolTable::HsLinkCommandB},
};

// As TextField, but the offset counts from the start of an entry; EntryOffset supplies the rest.
struct EntryField {
  size_t offset;
  std::string ProtocolEntry::*field;
};

constexpr EntryField kEntryFields[] = {
    {P::kEntryPath, &ProtocolEntry::Path},
    {P::kEntrySend, &ProtocolEntry::SendCommand},
    {P::kEntryReceive, &ProtocolEntry::ReceiveCommand},
};

constexpr const char* kDszPath = "c:\\bbs\\protocol\\dsz.exe";

// One row for each element of ProtocolTable::Protocol, in the same order; the columns are the send
// and the receive command.
constexpr const char* kDefaultCommands[4][2] = {
    {"port 1 sx", "port 1 rx"},
    {"port 1 sb -y", "port 1 rb -y"},
    {"port 1 sb -g", "port 1 rb -g"},
    {"port 1 sz -r", "port 1 rz"},
};

// `i` counts from 0. Entry 3 starts at 1027 + 3 * 768 = 3331, and its receive text at 3843 takes
// 256 bytes, ending just before kHsLinkPath at 4099.
size_t EntryOffset(size_t i) { return P::kProtocol + i * P::kEntrySize; }

// A text's length fits its one length byte, and every text lies inside the record or its entry.
static_assert(P::kText255 <= kMaxText);
static_assert(std::ranges::all_of(kTextFields, [](const TextField& f) {
  return f.offset + 1 + P::kText255 <= P::kRecordSize;
}));
// The receive text fills its entry exactly: 512 + 1 + 255 = 768. A larger offset would run into
// the next entry.
static_assert(std::ranges::all_of(kEntryFields, [](const EntryField& f) {
  return f.offset + 1 + P::kText255 <= P::kEntrySize;
}));

}  // namespace

ProtocolBytes EncodeProtocolTable(const ProtocolTable& table) {
  ProtocolBytes bytes{};
  PutInt16(bytes, P::kRecordNumber, table.RecordNumber);
  for (const TextField& f : kTextFields) PutText(bytes, f.offset, P::kText255, table.*f.field);
  bytes[P::kScannerFlag] = table.ScannerFlag;
  bytes[P::kHsLinkFlag] = table.HsLinkFlag;
  for (size_t i = 0; i < table.Protocol.size(); ++i) {
    for (const EntryField& f : kEntryFields) {
      PutText(bytes, EntryOffset(i) + f.offset, P::kText255, table.Protocol[i].*f.field);
    }
  }
  return bytes;
}

// Mirrors EncodeProtocolTable field for field. The flags are copied as raw bytes, so a value other
// than 0 or 1 survives a read and a save.
ProtocolTable DecodeProtocolTable(ProtocolView bytes) {
  ProtocolTable table;
  table.RecordNumber = GetInt16(bytes, P::kRecordNumber);
  for (const TextField& f : kTextFields) table.*f.field = GetText(bytes, f.offset, P::kText255);
  table.ScannerFlag = bytes[P::kScannerFlag];
  table.HsLinkFlag = bytes[P::kHsLinkFlag];
  for (size_t i = 0; i < table.Protocol.size(); ++i) {
    for (const EntryField& f : kEntryFields) {
      table.Protocol[i].*f.field = GetText(bytes, EntryOffset(i) + f.offset, P::kText255);
    }
  }
  return table;
}

// Touches neither a file nor Protocols, which lets RecordState use it for its initial value.
ProtocolTable DefaultProtocolTable() {
  ProtocolTable table;
  table.RecordNumber = 1;
  table.ArchiverPath = "c:\\bbs\\utils\\pkzip.exe";
  table.ArchiverCommand = "-ex";
  table.ScannerPath = "c:\\bbs\\utils\\scan.exe";
  table.ScannerCommand = "/nomem /bell ads\\scan\\*.*";
  table.ScannerFlag = 0;
  for (size_t i = 0; i < table.Protocol.size(); ++i) {
    table.Protocol[i] = {kDszPath, kDefaultCommands[i][0], kDefaultCommands[i][1]};
  }
  table.HsLinkPath = "c:\\bbs\\protocol\\hslink.exe";
  table.HsLinkCommandA = "";
  table.HsLinkCommandB = "-u";
  table.HsLinkFlag = 0;
  return table;
}

// DataFilePresent returns false only for a missing file and ends the program for one it cannot
// open, so the defaults are never written over an existing table.
void LoadProtocolTable(const std::string& folder) {
  if (DataFilePresent(folder, kProtocolFileName)) {
    ReadProtocolTable(folder);
    return;
  }
  // The table must be set before the save, because SaveProtocolTable writes whatever Protocols
  // holds.
  Protocols = DefaultProtocolTable();
  CreateEmptyDataFile(folder, kProtocolFileName);
  SaveProtocolTable(folder);
}

// Replaces the whole in-memory table, unsaved changes included. A failed read ends the program
// before Protocols is touched.
void ReadProtocolTable(const std::string& folder) {
  ProtocolBytes bytes;
  ReadRecord(folder, kProtocolFileName, 1, bytes);
  Protocols = DecodeProtocolTable(bytes);
}

// The table's own RecordNumber picks the position in the file. It must be 1 for ReadProtocolTable,
// which reads record 1, to find what was saved.
void SaveProtocolTable(const std::string& folder) {
  ProtocolBytes bytes = EncodeProtocolTable(Protocols);
  WriteRecord(folder, kProtocolFileName, Protocols.RecordNumber, bytes);
}

}  // namespace bk
