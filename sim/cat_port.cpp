/*
 * Implements the device side of a CAT port on top of CatPty. Bytes arriving on the device thread
 * collect in pending_ until a command is complete. The command is answered according to kind_ and
 * recorded under m_, and grown_ wakes waitForCommands. frequency_ is atomic because the device
 * thread writes it while other threads read it.
 */
#include "cat_port.h"

#include <cstdio>
#include <cstdlib>

namespace sim {

CatPortSimulator::CatPortSimulator(CatPortKind kind, uint32_t frequencyHz)
    : kind_(kind), frequency_(frequencyHz) {}

CatPortSimulator::~CatPortSimulator() { stop(); }

std::vector<std::string> CatPortSimulator::commands() const {
  std::lock_guard<std::mutex> lock(m_);
  return commands_;
}

bool CatPortSimulator::waitForCommands(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_);
  return grown_.wait_for(lock, timeout, [&] { return commands_.size() >= count; });
}

std::string CatPortSimulator::answer(const std::string& command) {
  switch (kind_) {
    case CatPortKind::kSilent:
      return "";
    case CatPortKind::kOtherDevice:
      return command == "DT;" ? "DT002;" : "";
    case CatPortKind::kTransceiver:
      break;
  }
  if (command == "DT;") return "DT001;";
  if (command == "FA;") {
    char text[20];
    // %011u zero-pads to 11 digits, and text has room for the 15 characters with the terminator.
    std::snprintf(text, sizeof text, "FA%011u;", frequency_.load());
    return text;
  }
  // The length check means "FA", 11 digits and ';'. strtoul must stop exactly at index 13, so
  // "FA00007100000;" sets 7100000.
  if (command.size() == 14 && command.compare(0, 2, "FA") == 0) {
    char* end = nullptr;
    unsigned long hz = std::strtoul(command.c_str() + 2, &end, 10);
    if (end == command.c_str() + 13) frequency_ = static_cast<uint32_t>(hz);
  }
  return command;
}

void CatPortSimulator::received(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    pending_ += bytes[i];
    // A command ends at ';' or at 256 bytes, so input without ';' cannot grow pending_ without
    // bound.
    if (bytes[i] != ';' && pending_.size() < 256) continue;
    std::string command;
    command.swap(pending_);
    std::string reply = answer(command);
    // The reply goes out before the command is recorded, so a waiter that sees the command knows
    // its reply was sent.
    if (!reply.empty()) send(reply);
    std::lock_guard<std::mutex> lock(m_);
    commands_.push_back(command);
    grown_.notify_all();
  }
}

}  // namespace sim
