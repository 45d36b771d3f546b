// Protos.Dat: the one 4868-byte record of the archiver and the four transfer protocols.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bk {

namespace protocol_layout {
constexpr size_t kRecordSize = 4868;
constexpr size_t kRecordNumber = 0;
constexpr size_t kArchiverPath = 2;
constexpr size_t kArchiverCommand = 258;
constexpr size_t kScannerPath = 514;
constexpr size_t kScannerCommand = 770;
constexpr size_t kScannerFlag = 1026;
constexpr size_t kProtocol = 1027;  // four entries of kEntrySize
constexpr size_t kEntrySize = 768;
constexpr size_t kEntryPath = 0;
constexpr size_t kEntrySend = 256;
constexpr size_t kEntryReceive = 512;
constexpr size_t kHsLinkPath = 4099;
constexpr size_t kHsLinkCommandA = 4355;
constexpr size_t kHsLinkCommandB = 4611;
constexpr size_t kHsLinkFlag = 4867;
constexpr size_t kText255 = 255;  // every text of the table is a string[255]
static_assert(kProtocol + 4 * kEntrySize == kHsLinkPath);
static_assert(kHsLinkFlag + 1 == kRecordSize);
}  // namespace protocol_layout

constexpr const char* kProtocolFileName = "Protos.Dat";

struct ProtocolEntry {
  std::string Path;
  std::string SendCommand;
  std::string ReceiveCommand;
  bool operator==(const ProtocolEntry&) const = default;
};

struct ProtocolTable {
  int16_t RecordNumber = 1;
  std::string ArchiverPath;
  std::string ArchiverCommand;
  std::string ScannerPath;
  std::string ScannerCommand;
  uint8_t ScannerFlag = 0;
  std::array<ProtocolEntry, 4> Protocol;  // XModem, YModem, YModem-G, ZModem
  std::string HsLinkPath;
  std::string HsLinkCommandA;
  std::string HsLinkCommandB;
  uint8_t HsLinkFlag = 0;
  bool operator==(const ProtocolTable&) const = default;
};

using ProtocolBytes = std::array<uint8_t, protocol_layout::kRecordSize>;
using ProtocolView = std::span<const uint8_t, protocol_layout::kRecordSize>;
ProtocolBytes EncodeProtocolTable(const ProtocolTable& table);
ProtocolTable DecodeProtocolTable(ProtocolView bytes);
ProtocolTable DefaultProtocolTable();

// The in-memory table of the run (a member of the run's RecordState).
extern ProtocolTable& Protocols;

// Protos.Dat in `folder` ("" for the process's working directory), as platform/files.h takes it.
void LoadProtocolTable(const std::string& folder);
void ReadProtocolTable(const std::string& folder);
void SaveProtocolTable(const std::string& folder);

}  // namespace bk
