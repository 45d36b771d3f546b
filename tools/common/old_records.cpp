// Field-by-field codecs of the version 1.0 and 1.3 records.
#include "tools/common/old_records.h"

#include <algorithm>

#include "door/base/record_codec.h"
#include "door/base/text.h"

namespace bk {
namespace {

namespace OL = old_listing_layout;
namespace OP = old_protocol_layout;

// Translates between the fixed-size byte records of the old files and structs in memory, one field
// at a time, so neither struct padding nor member order matters. Two tables pair a byte offset
// with a member pointer and drive most of the listing decoder, which reads the remaining fields
// directly. The protocol and colour codecs come in pairs whose decoder and encoder must use the
// same offsets, or a table written out would not read back. The functions keep no state between
// calls.
struct TextField {
  size_t offset;
  std::string OldListingRecord::*field;
};

constexpr TextField kTextFields[] = {
    {OL::kBoardName, &OldListingRecord::BoardName},
    {OL::kSysopName, &OldListingRecord::SysopName},
    {OL::kCity, &OldListingRecord::City},
    {OL::kState, &OldListingRecord::State},
    {OL::kPhoneText, &OldListingRecord::PhoneText},
    {OL::kSpareText, &OldListingRecord::SpareText},
    {OL::kOnlineStorage, &OldListingRecord::OnlineStorage},
    {OL::kBaudText, &OldListingRecord::BaudText},
    {OL::kHours, &OldListingRecord::Hours},
    {OL::kPayRate, &OldListingRecord::PayRate},
    {OL::kSupport, &OldListingRecord::Support},
    {OL::kSoftwareName, &OldListingRecord::SoftwareName},
    {OL::kSoftwareVersion, &OldListingRecord::SoftwareVersion},
    {OL::kSoftwareText, &OldListingRecord::SoftwareText},
    {OL::kNetworks, &OldListingRecord::Networks},
    {OL::kInfoBy, &OldListingRecord::InfoBy},
};

// Every text's length fits its one length byte, and every text lies inside its record.
static_assert(OL::kText60 <= kMaxText && OP::kText255 <= kMaxText);
// Offset, one length byte and the full text capacity must end at or before the record's end. A
// wrong offset in the table then stops the build instead of reading past the record.
static_assert(std::ranges::all_of(kTextFields, [](const TextField& f) {
  return f.offset + 1 + OL::kText60 <= OL::kRecordSize;
}));

struct Int16Field {
  size_t offset;
  int16_t OldListingRecord::*field;
};

// Only 16-bit fields fit this table. MinBaud and MaxBaud are 32-bit and Comment is an array of
// texts, so DecodeOldListing reads those itself.
constexpr Int16Field kInt16Fields[] = {
    {OL::kRecordNumber, &OldListingRecord::RecordNumber},
    {OL::kAreaCode, &OldListingRecord::AreaCode},
    {OL::kExchange, &OldListingRecord::Exchange},
    {OL::kLastFour, &OldListingRecord::LastFour},
    {OL::kNodes, &OldListingRecord::Nodes},
    {OL::kSpareNumber, &OldListingRecord::SpareNumber},
    {OL::kPayRequired, &OldListingRecord::PayRequired},
    {OL::kStatus, &OldListingRecord::Status},
};

// Entries lie back to back: entry 0 starts at kProtocol and entry 2 two entry sizes later. The
// path and command offsets are relative to this start.
size_t OldEntryOffset(size_t i) { return OP::kProtocol + i * OP::kEntrySize; }

}  // namespace

OldListingRecord DecodeOldListing(OldListingView bytes) {
  OldListingRecord record;
  for (const TextField& f : kTextFields) record.*f.field = GetText(bytes, f.offset, OL::kText60);
  for (const Int16Field& f : kInt16Fields) record.*f.field = GetInt16(bytes, f.offset);
  record.MinBaud = GetInt32(bytes, OL::kMinBaud);
  record.MaxBaud = GetInt32(bytes, OL::kMaxBaud);
  for (size_t i = 0; i < record.Comment.size(); ++i) {
    record.Comment[i] = GetText(bytes, OL::kComment + i * (1 + OL::kText60), OL::kText60);
  }
  return record;
}

OldProtocolTable DecodeOldProtocolTable(OldProtocolView bytes) {
  OldProtocolTable table;
  table.RecordNumber = GetInt16(bytes, OP::kRecordNumber);
  table.ArchiverPath = GetText(bytes, OP::kArchiverPath, OP::kText255);
  table.ArchiverCommand = GetText(bytes, OP::kArchiverCommand, OP::kText255);
  for (size_t i = 0; i < table.Protocol.size(); ++i) {
    table.Protocol[i].Path = GetText(bytes, OldEntryOffset(i) + OP::kEntryPath, OP::kText255);
    table.Protocol[i].Command = GetText(bytes, OldEntryOffset(i) + OP::kEntryCommand, OP::kText255);
  }
  return table;
}

OldProtocolBytes EncodeOldProtocolTable(const OldProtocolTable& table) {
  // Zeroed first, so that bytes no Put call writes are zero rather than indeterminate.
  OldProtocolBytes bytes{};
  PutInt16(bytes, OP::kRecordNumber, table.RecordNumber);
  PutText(bytes, OP::kArchiverPath, OP::kText255, table.ArchiverPath);
  PutText(bytes, OP::kArchiverCommand, OP::kText255, table.ArchiverCommand);
  for (size_t i = 0; i < table.Protocol.size(); ++i) {
    PutText(bytes, OldEntryOffset(i) + OP::kEntryPath, OP::kText255, table.Protocol[i].Path);
    PutText(bytes, OldEntryOffset(i) + OP::kEntryCommand, OP::kText255, table.Protocol[i].Command);
  }
  return bytes;
}

OldColorScheme DecodeOldColorScheme(OldColorView bytes) {
  OldColorScheme scheme{};
  // A colour is two bytes wide, so colour 3 is at bytes 6 and 7.
  for (size_t i = 0; i < scheme.size(); ++i) scheme[i] = GetInt16(bytes, 2 * i);
  return scheme;
}

OldColorBytes EncodeOldColorScheme(const OldColorScheme& scheme) {
  OldColorBytes bytes{};
  for (size_t i = 0; i < scheme.size(); ++i) PutInt16(bytes, 2 * i, scheme[i]);
  return bytes;
}

}  // namespace bk
