// One listing of BrdKeep.Dat: a packed 1325-byte little-endian record. Sizes and offsets are
// the file format; Encode and Decode go field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bk {

namespace listing_layout {
constexpr size_t kRecordSize = 1325;
constexpr size_t kRecordNumber = 0;
constexpr size_t kBoardName = 2;
constexpr size_t kSysopName = 63;
constexpr size_t kAreaCode = 124;
constexpr size_t kExchange = 128;
constexpr size_t kLastFour = 132;
constexpr size_t kCity = 137;
constexpr size_t kState = 198;
constexpr size_t kPhoneText = 259;
constexpr size_t kNodes = 320;
constexpr size_t kSpareText = 322;
constexpr size_t kSpareNumber = 383;
constexpr size_t kOnlineStorage = 385;
constexpr size_t kMinBaud = 446;
constexpr size_t kMaxBaud = 450;
constexpr size_t kBaudText = 454;
constexpr size_t kHours = 515;
constexpr size_t kPayRate = 576;
constexpr size_t kPayRequired = 637;
constexpr size_t kSupport = 639;
constexpr size_t kSoftwareName = 700;
constexpr size_t kSoftwareVersion = 761;
constexpr size_t kSoftwareText = 822;
constexpr size_t kNetworks = 883;
constexpr size_t kComment = 944;  // five string[60] in a row
constexpr size_t kInfoBy = 1249;
constexpr size_t kStatus = 1310;
constexpr size_t kAdFile = 1312;
// String capacities.
constexpr size_t kText60 = 60;
constexpr size_t kAreaCodeCap = 3;
constexpr size_t kExchangeCap = 3;
constexpr size_t kLastFourCap = 4;
constexpr size_t kAdFileCap = 12;
static_assert(kAdFile + 1 + kAdFileCap == kRecordSize);
static_assert(kComment + 5 * 61 == kInfoBy);
}  // namespace listing_layout

constexpr int16_t kStatusDeleted = 0;
constexpr int16_t kStatusEntered = 1;
constexpr int16_t kStatusBuiltIn = 2;

// The Status as the rights and the scans take it: 0 deleted, 2 built in, and every other value
// an entered listing (1). The stored value is kept until the record is written again.
constexpr int16_t EffectiveStatus(int16_t status) {
  return status == kStatusDeleted || status == kStatusBuiltIn ? status : kStatusEntered;
}

struct ListingRecord {
  int16_t RecordNumber = 0;
  std::string BoardName;
  std::string SysopName;
  std::string AreaCode;
  std::string Exchange;
  std::string LastFour;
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
  std::string AdFile;

  bool operator==(const ListingRecord&) const = default;
};

using ListingBytes = std::array<uint8_t, listing_layout::kRecordSize>;
// The bytes of one encoded listing, wherever they are held (a ListingBytes, a scan's block).
using ListingView = std::span<const uint8_t, listing_layout::kRecordSize>;

// Texts longer than a field's capacity are cut to it; bytes after a text's length are zero.
ListingBytes EncodeListing(const ListingRecord& record);
// Reads the first `length` characters of each text (a length byte above the capacity is taken
// as the capacity).
ListingRecord DecodeListing(ListingView bytes);

// The listing as it may be shown: every text passed through PrintableText, numbers as stored.
ListingRecord PrintableListing(const ListingRecord& record);

// True when the listing has an ad: AdFile neither empty nor "NONE" in any letter case.
bool HasAd(const ListingRecord& record);

}  // namespace bk
