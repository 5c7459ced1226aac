// The controller's amplifier link run in-process against a board model, one
// exchange at a time: the link's own command formatting (SendLinkCommand)
// and reply decoding (DecodeCatCmd), with the board model answering instead
// of a serial line. Drives the tune search through exactly the path the
// Linear thread takes, without threads or waiting, for benchmarks and
// tests that need many searches.
//
// No Linear thread may run on the record at the same time: the link state
// is process-wide.
#pragma once

#include <cstdint>
#include <functional>

#include "board/board_model.h"

struct Works;

namespace sim {

struct LinkRunStats {
  int exchanges = 0;      // commands sent and answered
  int tuneCommands = 0;   // "MT1" commands: tune values tried
  int statusPolls = 0;    // "ST;" commands
  int64_t wireBytes = 0;  // both ways, CRC digits included
  // Time the bytes take on the amplifier line (115200 bit/s, 10 bits a byte).
  double wireSeconds() const { return static_cast<double>(wireBytes) * 10.0 / 115200.0; }
};

// Runs exchanges until `done` holds (checked after every exchange) or
// `maxExchanges` have passed. Returns false when the limit was hit first or
// the line failed.
bool RunLinkInProcess(Works& works, BoardModel& board, const std::function<bool()>& done,
                      int maxExchanges, LinkRunStats* stats = nullptr);

}  // namespace sim
