// Puts a spectrum back together from its "SP" frames: each carries the
// spectrum's total length, the offset of its chunk and 512 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace remote_client {

class SpectrumChunks {
 public:
  // The largest spectrum taken (the wide one has 1706 bins).
  static constexpr uint32_t kMaxTotal = 4096;
  static constexpr size_t kChunk = 512;

  enum class Result { kPartial, kComplete, kBad };
  // Takes one frame's data; kComplete puts the whole spectrum into
  // `spectrum`. A chunk out of order starts over at the next offset 0.
  Result add(const std::string& data, std::vector<uint8_t>& spectrum, std::string& why);

 private:
  std::vector<uint8_t> building_;
  uint32_t total_ = 0;
  uint32_t next_ = 0;
};

}  // namespace remote_client
