// The record layouts of versions 1.0 and 1.3: sizes and offsets, packed and little-endian like
// the current records.
#pragma once

#include <cstddef>

namespace bk {

// The listing record of versions 1.0 and 1.3: the current fields in the same order, the three
// telephone parts as int16 numbers, no AdFile.
namespace old_listing_layout {
constexpr size_t kRecordSize = 1305;
constexpr size_t kRecordNumber = 0;
constexpr size_t kBoardName = 2;
constexpr size_t kSysopName = 63;
constexpr size_t kAreaCode = 124;
constexpr size_t kExchange = 126;
constexpr size_t kLastFour = 128;
constexpr size_t kCity = 130;
constexpr size_t kState = 191;
constexpr size_t kPhoneText = 252;
constexpr size_t kNodes = 313;
constexpr size_t kSpareText = 315;
constexpr size_t kSpareNumber = 376;
constexpr size_t kOnlineStorage = 378;
constexpr size_t kMinBaud = 439;
constexpr size_t kMaxBaud = 443;
constexpr size_t kBaudText = 447;
constexpr size_t kHours = 508;
constexpr size_t kPayRate = 569;
constexpr size_t kPayRequired = 630;
constexpr size_t kSupport = 632;
constexpr size_t kSoftwareName = 693;
constexpr size_t kSoftwareVersion = 754;
constexpr size_t kSoftwareText = 815;
constexpr size_t kNetworks = 876;
constexpr size_t kComment = 937;  // five string[60] in a row
constexpr size_t kInfoBy = 1242;
constexpr size_t kStatus = 1303;
constexpr size_t kText60 = 60;
static_assert(kComment + 5 * 61 == kInfoBy);
static_assert(kStatus + 2 == kRecordSize);
}  // namespace old_listing_layout

// The protocol record of version 1.3: archiver, then four protocols of a path and one (send)
// command line each.
namespace old_protocol_layout {
constexpr size_t kRecordSize = 2562;
constexpr size_t kRecordNumber = 0;
constexpr size_t kArchiverPath = 2;
constexpr size_t kArchiverCommand = 258;
constexpr size_t kProtocol = 514;  // four entries of kEntrySize
constexpr size_t kEntrySize = 512;
constexpr size_t kEntryPath = 0;
constexpr size_t kEntryCommand = 256;
constexpr size_t kText255 = 255;
static_assert(kProtocol + 4 * kEntrySize == kRecordSize);
}  // namespace old_protocol_layout

// The colour record of version 1.0: the seven colours of the current scheme, nothing else.
namespace old_color_layout {
constexpr size_t kRecordSize = 14;
constexpr size_t kColorCount = 7;
static_assert(kColorCount * 2 == kRecordSize);
}  // namespace old_color_layout

}  // namespace bk
