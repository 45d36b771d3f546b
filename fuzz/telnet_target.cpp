// The telnet filter on whatever a caller could send: the first byte picks the read size and the
// transfer mode, the rest arrives in reads of that size. The caller's data never outgrows what
// came in, no read split changes it, answers stay in proportion, and what the door sends comes
// back whole through a second filter.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "platform/telnet_line.h"

namespace bk::fuzz {
namespace {

// The door's four requests; every answer is one 3-byte command for a 3-byte one received.
constexpr size_t kRequestBytes = 12;

std::string FeedInReads(TelnetFilter& filter, const uint8_t* data, size_t size, size_t read) {
  std::string out;
  for (size_t at = 0; at < size; at += read) {
    filter.Receive(data + at, std::min(read, size - at), out);
  }
  return out;
}

}  // namespace

int TelnetTarget(const uint8_t* data, size_t size) {
  if (!TelnetAvailable() || size == 0) return 0;
  const size_t read = 1 + data[0] % 64;
  const bool transfer = data[0] & 0x80;
  ++data;
  --size;

  TelnetFilter split;
  split.SetTransferMode(transfer);
  const std::string by_reads = FeedInReads(split, data, size, read);
  FUZZ_CHECK(by_reads.size() <= size);
  FUZZ_CHECK(split.TakeOutput().size() <= kRequestBytes + size);

  TelnetFilter whole;
  whole.SetTransferMode(transfer);
  FUZZ_CHECK(FeedInReads(whole, data, size, size == 0 ? 1 : size) == by_reads);

  // Both ends agreed to binary: the door's bytes, escaped and read back, are what it sent.
  const uint8_t binary[] = {kTelnetIac, kTelnetDo,   kTelnetBinary,
                            kTelnetIac, kTelnetWill, kTelnetBinary};
  TelnetFilter door;
  TelnetFilter caller;
  std::string ignored;
  door.Receive(binary, sizeof binary, ignored);
  caller.Receive(binary, sizeof binary, ignored);
  caller.SetTransferMode(true);
  door.TakeOutput();
  door.Send(data, size);
  const std::string sent = door.TakeOutput();
  std::string back;
  caller.Receive(reinterpret_cast<const uint8_t*>(sent.data()), sent.size(), back);
  FUZZ_CHECK(back == std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

}  // namespace bk::fuzz
