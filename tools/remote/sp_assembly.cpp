/*
 * Reassembles a spectrum from SP frame data of exactly 520 bytes: each add() checks the header,
 * starts over at offset 0, and copies chunks only in strict order until the total is filled.
 */
#include "sp_assembly.h"

#include <cstring>

#include "remote/frame_bytes.h"

namespace remote_client {

SpectrumChunks::Result SpectrumChunks::add(const std::string& data, std::vector<uint8_t>& spectrum,
                                           std::string& why) {
  if (data.size() != 8 + kChunk) {
    why = "an SP frame of " + std::to_string(data.size()) + " data bytes instead of 520";
    return Result::kBad;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const uint32_t total = getBig32(p);
  const uint32_t offset = getBig32(p + 4);
  if (total == 0 || total > kMaxTotal || offset >= total || offset % kChunk != 0) {
    why =
        "an SP frame with total " + std::to_string(total) + " and offset " + std::to_string(offset);
    building_.clear();
    next_ = 0;
    return Result::kBad;
  }
  if (offset == 0) {
    building_.assign(total, 0);
    total_ = total;
    next_ = 0;
  }
  if (offset != next_ || total != total_ || building_.empty()) {
    // A lost chunk: wait for the next spectrum's first one.
    building_.clear();
    next_ = 0;
    return Result::kPartial;
  }
  // The last chunk may be short: for a total of 1706 the chunk at offset 1536 copies 170 bytes,
  // and next_ becomes 2048, which completes the spectrum.
  const size_t n = std::min<size_t>(kChunk, total - offset);
  std::memcpy(building_.data() + offset, p + 8, n);
  next_ = offset + kChunk;
  if (next_ < total_) return Result::kPartial;
  // Swap hands the finished buffer over without copying it, and whatever the caller held is then
  // cleared.
  spectrum.swap(building_);
  building_.clear();
  next_ = 0;
  return Result::kComplete;
}

}  // namespace remote_client
