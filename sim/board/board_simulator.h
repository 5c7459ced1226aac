// The amplifier board on a pseudo-terminal, served by its own thread.
//
// The controller opens the terminal side (directly, or through a symlink put
// at its LinPort path); the simulator holds the other side, cuts what it
// receives into frames, answers each through the board model and keeps a log
// of every exchange. Faults can be planned for the next replies.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_frame.h"
#include "board/board_model.h"
#include "pty_endpoint.h"

namespace sim {

enum class BoardFault {
  kSilence,       // no reply at all; the command is not carried out
  kBadCrc,        // reply with wrong CRC digits; the command is carried out
  kLowerCaseCrc,  // reply with the right digits in lower case (only differs
                  // when a digit is a letter); the command is carried out
  kRefuse,        // "XX?;", "XX!;" or "XX&;"; the command is not carried out
  kUnknownReply,  // a reply code the controller does not know; not carried out
  kGarbage,       // noise bytes before the proper reply; carried out
};

struct FaultPlan {
  BoardFault kind = BoardFault::kSilence;
  int count = 1;         // replies affected; negative: until cleared
  std::string onlyCode;  // two command letters ("MT"), empty for any command
  char refusal = '?';    // kRefuse: '?', '!' or '&'
  std::string bytes = std::string("\x00\xFF#~", 4);  // kGarbage: the noise
};

// One frame received and what went back.
struct BoardExchange {
  std::string received;  // raw bytes of the frame, CRC digits included
  std::string command;   // the text after the CRC digits
  bool crcOk = false;
  std::string reply;  // bytes written back (empty under silence); logged
                      // before they are written
};

class BoardSimulator {
 public:
  explicit BoardSimulator(BoardClass boardClass = BoardClass::k60W);
  ~BoardSimulator();
  BoardSimulator(const BoardSimulator&) = delete;
  BoardSimulator& operator=(const BoardSimulator&) = delete;

  // Opens the pseudo-terminal with the line settings of the amplifier line
  // and starts the thread; false with a message on failure.
  bool start(std::string* error = nullptr);
  // Ends the thread, closes the terminal and removes the symlink if it is
  // still ours. Safe to call twice.
  void stop();

  // Puts a symlink to the terminal at `path`. Never replaces an existing
  // file, except a dangling link into /dev/pts left by an earlier run.
  bool linkAt(const std::string& path, std::string* error = nullptr);

  // The terminal device the controller opens, e.g. /dev/pts/7.
  const std::string& devicePath() const { return line_.device(); }
  BoardModel& board() { return board_; }

  void injectFault(const FaultPlan& plan);
  void clearFaults();
  // Writes bytes to the controller now, outside any exchange.
  void sendRaw(const std::string& bytes);
  // Traces every exchange to standard error.
  void setVerbose(bool on) { verbose_ = on; }

  std::vector<BoardExchange> exchanges() const;
  size_t exchangeCount() const;
  // The command texts received with a good CRC, in order.
  std::vector<std::string> commands() const;
  void clearLog();
  // Keeps only about the last `exchanges` in the log (0, the default: all).
  // Counts of the log then stop growing: a bench that runs for hours sets it.
  void setLogLimit(size_t exchanges);
  // Called on the simulator's thread with every exchange, before its reply
  // goes out (the bench's desk keeps a transcript); once replaced (null:
  // none), the old observer is no longer running or called.
  void onExchange(std::function<void(const BoardExchange&)> observer);
  // Waits until `count` exchanges are logged; false after `timeout`.
  bool waitForExchanges(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until `pred` holds for the log; false after `timeout`.
  bool waitForLog(const std::function<bool(const std::vector<BoardExchange>&)>& pred,
                  std::chrono::milliseconds timeout) const;

 private:
  void run();
  void serve(const BoardFrame& frame);
  // The fault for a command, consumed from the plans, or none.
  bool takeFault(const std::string& command, FaultPlan& out);
  void writeAll(const std::string& bytes);

  BoardModel board_;
  PtyEndpoint line_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> verbose_{false};

  mutable std::mutex m_;
  mutable std::condition_variable changed_;
  std::vector<FaultPlan> faults_;
  std::vector<BoardExchange> log_;
  std::mutex observerMutex_;
  std::function<void(const BoardExchange&)> observer_;
  size_t logLimit_ = 0;
};

// Applies the amplifier line's settings to a terminal: 115200 bit/s, 8N1,
// receiver on, modem lines ignored, hang-up on close, parity errors ignored,
// raw in and out, reads return after 1 byte or 0.5 s. Returns 0 or errno.
int ConfigureBoardLine(int fd);

}  // namespace sim
