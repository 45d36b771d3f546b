// The records of versions 1.0 and 1.3 in memory, and their codecs.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tools/common/old_layouts.h"

namespace bk {

// Holds the old records as plain values, apart from their byte form, which has its own array and
// view types sized by the layout constants. Bytes from a file go through a decoder to become a
// struct, and the protocol table and colours can also go back through an encoder; the listing is
// only decoded. The structs own their texts, so a decoded record outlives the bytes it came from,
// and the defaulted comparisons cover every field.
struct OldListingRecord {
  int16_t RecordNumber = 0;
  std::string BoardName;
  std::string SysopName;
  int16_t AreaCode = 0;
  int16_t Exchange = 0;
  int16_t LastFour = 0;
  std::string City;
  std::string State;
  std::string PhoneText;
  int16_t Nodes = 0;
  std::string SpareText;
  int16_t SpareNumber = 0;
  std::string OnlineStorage;
  int32_t MinBaud = 0;
  int32_t MaxBaud = 0;
  std::string BaudText;
  std::string Hours;
  std::string PayRate;
  int16_t PayRequired = 0;
  std::string Support;
  std::string SoftwareName;
  std::string SoftwareVersion;
  std::string SoftwareText;
  std::string Networks;
  std::array<std::string, 5> Comment;
  std::string InfoBy;
  int16_t Status = 0;
  bool operator==(const OldListingRecord&) const = default;
};

struct OldProtocolEntry {
  std::string Path;
  std::string Command;
  bool operator==(const OldProtocolEntry&) const = default;
};

struct OldProtocolTable {
  // A table that was not filled from a file carries number 1, the record that the one-record files
  // are read from.
  int16_t RecordNumber = 1;
  std::string ArchiverPath;
  std::string ArchiverCommand;
  std::array<OldProtocolEntry, 4> Protocol;
  bool operator==(const OldProtocolTable&) const = default;
};

// The seven colours, in the order of the current scheme's first seven fields.
using OldColorScheme = std::array<int16_t, old_color_layout::kColorCount>;

using OldListingBytes = std::array<uint8_t, old_listing_layout::kRecordSize>;
using OldProtocolBytes = std::array<uint8_t, old_protocol_layout::kRecordSize>;
using OldColorBytes = std::array<uint8_t, old_color_layout::kRecordSize>;
using OldListingView = std::span<const uint8_t, old_listing_layout::kRecordSize>;
using OldProtocolView = std::span<const uint8_t, old_protocol_layout::kRecordSize>;
using OldColorView = std::span<const uint8_t, old_color_layout::kRecordSize>;

// The view's extent is fixed, so an array of exactly the record size converts by itself and one of
// another size does not compile.
OldListingRecord DecodeOldListing(OldListingView bytes);
OldProtocolTable DecodeOldProtocolTable(OldProtocolView bytes);
OldProtocolBytes EncodeOldProtocolTable(const OldProtocolTable& table);
OldColorScheme DecodeOldColorScheme(OldColorView bytes);
OldColorBytes EncodeOldColorScheme(const OldColorScheme& scheme);

}  // namespace bk
