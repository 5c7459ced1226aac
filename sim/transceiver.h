// The companion transceiver's data link on a pseudo-terminal: it streams
// parameter messages and 1024-bin spectra built from its own state, obeys
// "RX;", "TU120;TX2;" and "TQnnnn;", and reports its drive to whoever feeds
// the amplifier's input (the bench's board).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_endpoint.h"

namespace sim {

struct TransceiverState {
  uint32_t vfoA = 14074000;  // Hz
  uint32_t vfoB = 7074000;
  uint32_t memory = 14230000;
  bool vfoBActive = false;
  bool memoryMode = false;
  uint8_t modeA = 2;  // mode codes as the transceiver numbers them
  uint8_t modeB = 2;
  bool transmit = false;
  bool tuneCarrier = false;  // the transmission is a tune carrier
  uint8_t antenna = 0;       // input antenna 0 or 1
  uint8_t squelch = 0;       // receiver levels, 0 = off
  uint8_t noiseReduction = 0;
  uint8_t noiseBlanker = 0;
  uint8_t volume = 30;
  bool audioOn = true;
  int modeOffsetHz = 2500;   // 12 bits
  int spectrumOffsetHz = 0;  // signed 20 bits
  int driveMw = 5000;        // drive power of a carrier, from "TQ"

  uint32_t frequency() const { return memoryMode ? memory : vfoBActive ? vfoB : vfoA; }
};

enum class TransceiverFault {
  kTypeAbove14,    // a type byte of 15 between messages
  kLengthTooLong,  // a parameter message announcing 0xFFFF bytes, with 1999
  kShortPayload,   // a parameter message 11 bytes shorter than announced
  kGarbage,        // noise bytes between messages
  kStopMidBody,    // half a spectrum, then silence until streaming resumes
};

class TransceiverSimulator {
 public:
  // `speed` runs its message pace faster, as the bench's clock.
  explicit TransceiverSimulator(double speed = 1.0);
  ~TransceiverSimulator();
  TransceiverSimulator(const TransceiverSimulator&) = delete;
  TransceiverSimulator& operator=(const TransceiverSimulator&) = delete;

  bool start(std::string* error = nullptr);
  void stop();
  // A symlink to the terminal at `path` (an existing file is left alone).
  bool linkAt(const std::string& path, std::string* error = nullptr);
  const std::string& devicePath() const { return line_.device(); }

  // Parameter messages and spectra per second (at speed 1).
  void setRates(double parametersPerSecond, double spectraPerSecond);
  // Off: silence on the line (commands are still obeyed).
  void setStreaming(bool on);

  TransceiverState state() const;
  void setFrequency(uint32_t hz);  // the VFO or memory in use
  void setVfoB(bool on);
  void setMemoryMode(bool on);
  void setMode(uint8_t mode);
  void setTransmit(bool on);
  void setAntenna(uint8_t antenna);
  // The carrier's power, as "TQnnnn;" sets it (milliwatts).
  void setDrivePower(int milliwatts);

  void injectFault(TransceiverFault fault);
  // Writes bytes to the controller now, between messages.
  void sendRaw(const std::string& bytes);
  // Messages written so far.
  uint64_t messagesSent() const { return messages_; }

  // Called with the drive in watts whenever it changes: the carrier's
  // power while transmitting, 0 in receive.
  void onDrive(std::function<void(double watts)> callback);

  // Commands received ("RX;", "TU120;", "TX2;", "TQ2500;"), in order.
  std::vector<std::string> commands() const;
  bool waitForCommands(const std::function<bool(const std::vector<std::string>&)>& done,
                       std::chrono::milliseconds timeout) const;
  // Keeps only about the last `commands` of them (0, the default: all): a
  // bench that runs for hours sets it.
  void setLogLimit(size_t commands);
  size_t logLimit() const;

  // The messages as they go on the line.
  static std::string lengthBytes(int length);
  static std::string parameterPayload(const TransceiverState& s, bool vfoB);
  static std::string parameterMessage(const TransceiverState& s, bool vfoB);
  static std::string spectrumPayload(const TransceiverState& s, uint32_t noiseSeed);
  static std::string spectrumMessage(const TransceiverState& s, uint32_t noiseSeed);

 private:
  void run();
  void obey(const std::string& command);
  void writeAll(const std::string& bytes);
  void reportDrive();

  double speed_;
  PtyEndpoint line_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> streaming_{true};
  std::atomic<uint64_t> messages_{0};

  mutable std::mutex m_;
  mutable std::condition_variable changed_;
  TransceiverState state_;
  double paramsPerSecond_ = 4.0;
  double spectraPerSecond_ = 5.0;
  std::vector<TransceiverFault> faults_;
  std::vector<std::string> commands_;
  size_t logLimit_ = 0;
  std::function<void(double)> drive_;
};

}  // namespace sim
