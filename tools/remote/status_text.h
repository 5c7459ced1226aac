// The amplifier's 58-byte status text, as each "ST" frame carries it, read
// into its values. The amplifier writes each value into its own columns,
// cut when wider: the reader takes each field from its columns alone, so
// that one odd field spoils nothing else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace remote_client {

constexpr size_t kStatusTextLen = 58;
// Error codes run from 0 to 27.
constexpr int kErrorCodes = 28;

struct AmpStatus {
  std::string band;        // "40", "20"...; empty when the frequency is in no band
  int workMode = -1;       // 0, 1 (data link) or 2 (FT-817 CAT); -1 unreadable
  int attenuator = -1;     // wanted attenuator step 0 to 3
  int antenna = -1;        // 1 to 3
  bool ampBypass = false;  // amplifier in bypass
  char tuner = '?';        // 'T' tuner in line, 'B' tuner bypassed, 'N' no tuner
  bool tuneRunning = false;
  // NaN when the field does not read as a number.
  double swr = 0, fwdW = 0, inputW = 0, heatsinkC = 0, supplyV = 0, currentA = 0;
  int bank = -1;         // 0 to 19
  int newestError = -1;  // newest error code, -1 for none
  std::string versions;  // the controller's and the board's version
  // Fields that did not read (their names, blank-separated); empty when all
  // did.
  std::string bad;
};

// Reads `text`; false (with `status.bad` saying why) when it is not 58
// bytes long. A text of the right length always gives its values, the
// unreadable ones named in `bad`.
bool DecodeStatus(std::string_view text, AmpStatus& status);

// One line of text for the status: "20m ant 2 att 1 ...".
std::string StatusLine(const AmpStatus& s);

}  // namespace remote_client
