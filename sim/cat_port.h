// A USB serial port of the bench: the transceiver's CAT port, which answers
// "DT;" with "DT001;" and a few CAT commands, another device that answers
// "DT002;", or one that stays silent.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cat_pty.h"

namespace sim {

enum class CatPortKind {
  kTransceiver,  // "DT001;", then the CAT commands below
  kOtherDevice,  // "DT002;" and nothing else
  kSilent,       // never answers
};

class CatPortSimulator : public CatPty {
 public:
  explicit CatPortSimulator(CatPortKind kind, uint32_t frequencyHz = 14070000);
  ~CatPortSimulator() override;

  CatPortKind kind() const { return kind_; }
  // The commands received, ';' included, in order.
  std::vector<std::string> commands() const;
  // Waits until `count` commands have arrived; false after `timeout`.
  bool waitForCommands(size_t count, std::chrono::milliseconds timeout) const;
  uint32_t frequency() const { return frequency_; }

 protected:
  // The transceiver answers "FA;" with its frequency ("FA00014070000;"),
  // takes a new one from "FA<11 digits>;", and echoes any other command.
  void received(const char* bytes, size_t count) override;

 private:
  std::string answer(const std::string& command);

  const CatPortKind kind_;
  std::atomic<uint32_t> frequency_;
  std::string pending_;  // the device thread's alone
  mutable std::mutex m_;
  mutable std::condition_variable grown_;
  std::vector<std::string> commands_;
};

}  // namespace sim
