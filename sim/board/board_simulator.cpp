/*
 * Serves the simulated amplifier board on a pseudo-terminal from one thread. run() waits on the
 * terminal and a wake descriptor, and a frame parser cuts the bytes into frames. serve() answers
 * each frame from the board model, unless a planned fault applies. It then logs the exchange under
 * m_, wakes waiters on changed_, calls the observer and writes the reply. The faults, the log and
 * its limit are shared with callers' threads under m_; the observer has its own mutex.
 */
#include "board/board_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "amplink/crc8.h"
#include "bounded_log.h"

namespace sim {

int ConfigureBoardLine(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return errno;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  // CSIZE is cleared before CS8 is set, so old size bits cannot combine with it.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
  t.c_iflag = IGNPAR;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 5;
  // Bytes that arrived before the settings took effect are discarded.
  tcflush(fd, TCIFLUSH);
  if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
  return 0;
}

BoardSimulator::BoardSimulator(BoardClass boardClass) : board_(boardClass) {}

BoardSimulator::~BoardSimulator() { stop(); }

bool BoardSimulator::start(std::string* error) {
  // Calling start again while the thread runs does nothing.
  if (thread_.joinable()) return true;
  if (!line_.open("board", error)) return false;
  // This is reset so a simulator restarted after stop() enters its loop again.
  stopping_ = false;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "sim-board");
    run();
  });
  return true;
}

void BoardSimulator::stop() {
  // The flag is set before the wake, so the woken thread sees it and leaves. The join comes before
  // close so the loop never polls a closed descriptor.
  stopping_ = true;
  line_.wake();
  if (thread_.joinable()) thread_.join();
  line_.close();
}

bool BoardSimulator::linkAt(const std::string& path, std::string* error) {
  return line_.linkAt(path, error);
}

void BoardSimulator::run() {
  BoardFrameParser parser;
  char buf[256];
  while (!stopping_) {
    // The wake descriptor is what lets stop() interrupt this poll, which has no timeout.
    pollfd fds[2] = {{line_.master(), POLLIN, 0}, {line_.wakeFd(), POLLIN, 0}};
    int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stopping_ || (fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    ssize_t got = read(line_.master(), buf, sizeof buf);
    if (got > 0) {
      // The parser keeps a partial frame across reads. serve runs here, on this thread, once per
      // complete frame.
      parser.feed(buf, static_cast<size_t>(got), [this](const BoardFrame& f) { serve(f); });
    } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
      // Nothing to read until someone opens the line again: wait for the
      // stop signal a moment instead of spinning.
      pollfd w = {line_.wakeFd(), POLLIN, 0};
      poll(&w, 1, 50);
    }
  }
}

// Takes the first plan, in the order injected, whose onlyCode begins the command, or any plan with
// an empty onlyCode. A positive count is consumed: with 2, the first match leaves 1 and the second
// erases the plan. A negative count is never consumed.
bool BoardSimulator::takeFault(const std::string& command, FaultPlan& out) {
  std::lock_guard<std::mutex> lock(m_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (!it->onlyCode.empty() && command.compare(0, it->onlyCode.size(), it->onlyCode) != 0)
      continue;
    out = *it;
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    return true;
  }
  return false;
}

void BoardSimulator::serve(const BoardFrame& frame) {
  FaultPlan fault;
  // Plans are consumed by every frame, including frames with a bad CRC.
  bool faulty = takeFault(frame.text, fault);
  std::string reply;
  if (!faulty) {
    reply = FrameReply(AnswerFrame(board_, frame));
  } else {
    switch (fault.kind) {
      // AnswerFrame is never called here, so the model does not change. The reply stays empty and
      // nothing is written.
      case BoardFault::kSilence:
        break;
      case BoardFault::kRefuse:
        reply = FrameReply(CommandCode(frame.text) + fault.refusal + ";");
        break;
      case BoardFault::kUnknownReply:
        reply = FrameReply("QQ0;");
        break;
      case BoardFault::kBadCrc: {
        std::string text = AnswerFrame(board_, frame);
        char d[3];
        // XOR with a nonzero constant always changes the checksum, so the digits never match. d
        // holds the two digits and the terminator.
        std::snprintf(d, sizeof d, "%02X", Sys_Crc8Calculation(text.data(), text.size()) ^ 0x5A);
        reply = d + text;
        break;
      }
      case BoardFault::kLowerCaseCrc: {
        std::string text = AnswerFrame(board_, frame);
        reply = CrcDigits(text, false) + text;
        break;
      }
      case BoardFault::kGarbage:
        // The noise goes in front of a normally framed reply.
        reply = fault.bytes + FrameReply(AnswerFrame(board_, frame));
        break;
    }
  }
  if (verbose_)
    std::fprintf(stderr, "board <- %s  -> %s\n", PrintableBytes(frame.raw).c_str(),
                 reply.empty() ? "(silent)" : PrintableBytes(reply).c_str());
  // Logged before the reply goes out: whoever has read a reply finds its
  // exchange in the log.
  {
    std::lock_guard<std::mutex> lock(m_);
    // TrimLog keeps the log to about logLimit_ entries. A new limit therefore takes effect at the
    // next exchange.
    log_.push_back({frame.raw, frame.text, frame.crcOk, reply});
    TrimLog(log_, logLimit_);
  }
  // Waiters re-check their predicates against the log that now includes this exchange.
  changed_.notify_all();
  {
    // Held while the observer runs: once onExchange() has replaced it, the
    // old one is never called again.
    std::lock_guard<std::mutex> lock(observerMutex_);
    if (observer_) observer_(BoardExchange{frame.raw, frame.text, frame.crcOk, reply});
  }
  // The write comes last, after logging and the observer.
  if (!reply.empty()) writeAll(reply);
}

void BoardSimulator::setLogLimit(size_t exchanges) {
  std::lock_guard<std::mutex> lock(m_);
  logLimit_ = exchanges;
}

void BoardSimulator::onExchange(std::function<void(const BoardExchange&)> observer) {
  std::lock_guard<std::mutex> lock(observerMutex_);
  observer_ = std::move(observer);
}

void BoardSimulator::writeAll(const std::string& bytes) { line_.writeAll(bytes, stopping_); }

void BoardSimulator::injectFault(const FaultPlan& plan) {
  // A plan with count 0 would never be erased by takeFault and would act forever, so it is dropped
  // here.
  if (plan.count == 0) return;
  std::lock_guard<std::mutex> lock(m_);
  faults_.push_back(plan);
}

void BoardSimulator::clearFaults() {
  std::lock_guard<std::mutex> lock(m_);
  faults_.clear();
}

void BoardSimulator::sendRaw(const std::string& bytes) { writeAll(bytes); }

std::vector<BoardExchange> BoardSimulator::exchanges() const {
  std::lock_guard<std::mutex> lock(m_);
  return log_;
}

size_t BoardSimulator::exchangeCount() const {
  std::lock_guard<std::mutex> lock(m_);
  return log_.size();
}

// Exchanges whose CRC failed are left out.
std::vector<std::string> BoardSimulator::commands() const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<std::string> out;
  for (const BoardExchange& e : log_)
    if (e.crcOk) out.push_back(e.command);
  return out;
}

void BoardSimulator::clearLog() {
  std::lock_guard<std::mutex> lock(m_);
  log_.clear();
}

bool BoardSimulator::waitForExchanges(size_t count, std::chrono::milliseconds timeout) const {
  return waitForLog([count](const std::vector<BoardExchange>& l) { return l.size() >= count; },
                    timeout);
}

// The predicate runs with m_ held, so it must not call this object's locked methods. At the
// timeout, the result is the predicate's last value.
bool BoardSimulator::waitForLog(const std::function<bool(const std::vector<BoardExchange>&)>& pred,
                                std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_);
  return changed_.wait_for(lock, timeout, [&] { return pred(log_); });
}

}  // namespace sim
