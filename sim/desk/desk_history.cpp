#include "desk/desk_history.h"

#include <cstdio>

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
  DeskLine line{0, printable(sent), reply.empty() ? "(silent)" : printable(reply), crcOk};
  std::lock_guard<std::mutex> lock(m_);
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

std::string DeskHistory::printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace sim
