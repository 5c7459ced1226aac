// The operator's desk: the bench's controls and readings as a JSON API
// under /api/ (README, "The desk"), used by the desk page and by the
// bench's own end-to-end tests. Every control does what the simulated
// peer's own setting does: the six buttons through the GPIO model, the
// service keys through the keyboard's FIFO, the transceiver, the antenna
// behind the tuner, the board's faults, the heat and the network programs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <thread>

#include "desk/desk_history.h"

struct Works;

namespace httplib {
class Server;
}

namespace sim {

class Bench;

class Desk {
 public:
  // Samples the readings once a second until destroyed; keeps a transcript
  // of the amplifier line while the board is simulated.
  Desk(Bench& bench, Works& works);
  ~Desk();
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;

  void install(httplib::Server& server);

  // A control applied from a JSON body: 200 and the body of the reply, or
  // 400/404/503 and a message. The request changes nothing unless it is
  // accepted whole.
  struct Outcome {
    int status = 200;
    std::string body;
  };
  Outcome control(const std::string& what, const std::string& body);
  std::string state() const;
  // The samples taken after `after` seconds.
  std::string history(double after) const;
  std::string transcript(uint64_t after) const;
  // Button 1 to 6: {"hold_ms": N} or {"pressed": true|false}.
  Outcome buttons(int button, const std::string& body);

 private:
  void sample();
  // The USB I/Q receiver: its state, and carriers, unplugging and failed
  // transfers.
  nlohmann::json usbReceiverState() const;
  Outcome usbReceiver(const std::string& body);
  // The remote audio and the sound card: counts, source, recording; the
  // card's source and clicks.
  nlohmann::json audioState() const;
  Outcome sound(const std::string& body);
  // The transceiver's carrier is the board's drive (else the desk's own).
  bool carrierFromTransceiver() const;

  Bench& bench_;
  Works& works_;
  DeskHistory history_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  // What the desk last set where the peer keeps no readable copy.
  mutable std::mutex m_;
  std::string antenna_;
  double ambientC_ = 25.0;
  double driveW_ = 0.0;  // the carrier fed straight to the board
  bool transmit_ = false;
  std::string connection_, offer_;

  std::mutex sampleMutex_;
  std::condition_variable stopSampling_;
  bool stopping_ = false;
  std::thread sampler_;
};

}  // namespace sim
