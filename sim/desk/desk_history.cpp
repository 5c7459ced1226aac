/*
 * Keeps the desk's readings and the amplifier line's exchanges in deques under one mutex, dropping
 * the oldest entries past kSamples or kLines, and numbers each exchange one above the last.
 */
#include "desk/desk_history.h"

#include "board/board_frame.h"

namespace sim {

void DeskHistory::addSample(const DeskSample& sample) {
  std::lock_guard<std::mutex> lock(m_);
  samples_.push_back(sample);
  while (samples_.size() > kSamples) samples_.pop_front();
}

std::vector<DeskSample> DeskHistory::samples() const {
  std::lock_guard<std::mutex> lock(m_);
  return {samples_.begin(), samples_.end()};
}

void DeskHistory::addExchange(const std::string& sent, const std::string& reply, bool crcOk) {
  // An empty reply is recorded as "(silent)".
  DeskLine line{0, PrintableBytes(sent), reply.empty() ? "(silent)" : PrintableBytes(reply), crcOk};
  std::lock_guard<std::mutex> lock(m_);
  // Numbered inside the lock, so numbers rise in the order lines are stored.
  line.number = ++lineCount_;
  lines_.push_back(std::move(line));
  while (lines_.size() > kLines) lines_.pop_front();
}

std::vector<DeskLine> DeskHistory::linesAfter(uint64_t after) const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<DeskLine> out;
  for (const DeskLine& l : lines_)
    if (l.number > after) out.push_back(l);
  return out;
}

}  // namespace sim
