// What the desk page plots and lists: the readings of the last minutes,
// sampled once a second, and the last exchanges on the amplifier line.
// Both are rings of fixed size, so a bench left running for hours holds
// the same memory as one just started.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct DeskSample {
  double t = 0;  // seconds since the bench started
  double fwdW = 0, reflW = 0, swr = 0;
  double temp1C = 0, temp2C = 0;
  double fanPct = 0;
};

struct DeskLine {
  uint64_t number = 0;  // counts every exchange since the start
  std::string sent;     // the frame as received, non-printing bytes as \xNN
  std::string reply;    // the reply, "(silent)" when none
  bool crcOk = false;
};

class DeskHistory {
 public:
  static constexpr size_t kSamples = 600;  // ten minutes at one a second
  static constexpr size_t kLines = 200;

  void addSample(const DeskSample& sample);
  std::vector<DeskSample> samples() const;

  void addExchange(const std::string& sent, const std::string& reply, bool crcOk);
  // The kept lines numbered above `after`.
  std::vector<DeskLine> linesAfter(uint64_t after) const;

 private:
  mutable std::mutex m_;
  std::deque<DeskSample> samples_;
  std::deque<DeskLine> lines_;
  uint64_t lineCount_ = 0;
};

}  // namespace sim
