// The 1325-byte listing record, encoded and decoded field by field at its fixed offsets.
#include "door/data/listing_record.h"

#include <algorithm>

#include "door/base/record_codec.h"
#include "door/base/text.h"

namespace bk {
namespace {

namespace L = listing_layout;

// The capacity leaves out the length byte in front of the text, so a field takes capacity + 1
// bytes: BoardName at 2 with capacity 60 ends where SysopName starts, at 63.
struct TextField {
  size_t offset;
  std::string ListingRecord::*field;
  size_t capacity;
};

// Comment is missing here because a member pointer cannot name one element of an array. Each
// function that walks this table therefore needs a second loop for the comment lines.
constexpr TextField kTextFields[] = {
    {L::kBoardName, &ListingRecord::BoardName, L::kText60},
    {L::kSysopName, &ListingRecord::SysopName, L::kText60},
    {L::kAreaCode, &ListingRecord::AreaCode, L::kAreaCodeCap},
    {L::kExchange, &ListingRecord::Exchange, L::kExchangeCap},
    {L::kLastFour, &ListingRecord::LastFour, L::kLastFourCap},
    {L::kCity, &ListingRecord::City, L::kText60},
    {L::kState, &ListingRecord::State, L::kText60},
    {L::kPhoneText, &ListingRecord::PhoneText, L::kText60},
    {L::kSpareText, &ListingRecord::SpareText, L::kText60},
    {L::kOnlineStorage, &ListingRecord::OnlineStorage, L::kText60},
    {L::kBaudText, &ListingRecord::BaudText, L::kText60},
    {L::kHours, &ListingRecord::Hours, L::kText60},
    {L::kPayRate, &ListingRecord::PayRate, L::kText60},
    {L::kSupport, &ListingRecord::Support, L::kText60},
    {L::kSoftwareName, &ListingRecord::SoftwareName, L::kText60},
    {L::kSoftwareVersion, &ListingRecord::SoftwareVersion, L::kText60},
    {L::kSoftwareText, &ListingRecord::SoftwareText, L::kText60},
    {L::kNetworks, &ListingRecord::Networks, L::kText60},
    {L::kInfoBy, &ListingRecord::InfoBy, L::kText60},
    {L::kAdFile, &ListingRecord::AdFile, L::kAdFileCap},
};

// Every text's length fits its one length byte, and every field lies inside the record.
static_assert(std::ranges::all_of(kTextFields, [](const TextField& f) {
  // AdFile meets the limit exactly: 1312 + 1 + 12 = 1325.
  return f.capacity <= kMaxText && f.offset + 1 + f.capacity <= L::kRecordSize;
}));

struct Int16Field {
  size_t offset;
  int16_t ListingRecord::*field;
};

// MinBaud and MaxBaud are 32 bits wide, so they stay out of this table and are handled by name.
constexpr Int16Field kInt16Fields[] = {
    {L::kRecordNumber, &ListingRecord::RecordNumber},
    {L::kNodes, &ListingRecord::Nodes},
    {L::kSpareNumber, &ListingRecord::SpareNumber},
    {L::kPayRequired, &ListingRecord::PayRequired},
    {L::kStatus, &ListingRecord::Status},
};

// A length byte and 60 characters make 61 bytes. The fifth line starts at 944 + 4 * 61 = 1188 and
// ends at 1249, where InfoBy begins.
constexpr size_t kCommentStride = 1 + L::kText60;

}  // namespace

// A new member of ListingRecord has to be added to a table or handled by name both here and in
// DecodeListing, or its value is lost on the way through the file. A text cut to its capacity
// comes back shorter, so the decoded listing no longer equals the one that was encoded.
ListingBytes EncodeListing(const ListingRecord& record) {
  ListingBytes bytes{};
  for (const TextField& f : kTextFields) PutText(bytes, f.offset, f.capacity, record.*f.field);
  for (const Int16Field& f : kInt16Fields) PutInt16(bytes, f.offset, record.*f.field);
  PutInt32(bytes, L::kMinBaud, record.MinBaud);
  PutInt32(bytes, L::kMaxBaud, record.MaxBaud);
  for (size_t i = 0; i < record.Comment.size(); ++i) {
    PutText(bytes, L::kComment + i * kCommentStride, L::kText60, record.Comment[i]);
  }
  return bytes;
}

// RecordNumber is whatever the bytes hold, which need not match the record's position;
// ListingUnchanged and ListingScan::Decode set it from the position afterwards. Status also stays
// as stored, without EffectiveStatus.
ListingRecord DecodeListing(ListingView bytes) {
  ListingRecord record;
  for (const TextField& f : kTextFields) record.*f.field = GetText(bytes, f.offset, f.capacity);
  for (const Int16Field& f : kInt16Fields) record.*f.field = GetInt16(bytes, f.offset);
  record.MinBaud = GetInt32(bytes, L::kMinBaud);
  record.MaxBaud = GetInt32(bytes, L::kMaxBaud);
  for (size_t i = 0; i < record.Comment.size(); ++i) {
    record.Comment[i] = GetText(bytes, L::kComment + i * kCommentStride, L::kText60);
  }
  return record;
}

// Works on a copy, which carries the numbers over and leaves the caller's record as it was. The
// result is for display: writing it back would store the converted texts in place of the
// originals.
ListingRecord PrintableListing(const ListingRecord& record) {
  ListingRecord shown = record;
  for (const TextField& f : kTextFields) shown.*f.field = PrintableText(record.*f.field);
  for (std::string& line : shown.Comment) line = PrintableText(line);
  return shown;
}

// The whole name is compared, so "None" means no ad while "NONE.ZIP" counts as one.
bool HasAd(const ListingRecord& record) {
  return !record.AdFile.empty() && UpperCase(record.AdFile) != "NONE";
}

}  // namespace bk
