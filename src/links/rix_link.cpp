#include "links/rix_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/works.h"
#include "links/rix_decode.h"
#include "platform/platform.h"
#include "protection/errors.h"

namespace {

// Silence on the line before the link counts as broken.
constexpr int64_t kRixTimeoutMs = 1500;
// Time-outs are not raised again for this long (the display loop counts
// errLinkTimer down).
constexpr int32_t kRixHoldOffMs = 2000;
// Longest blocking wait, so that the end of work mode 1 is seen promptly.
constexpr int64_t kWaitSliceMs = 50;

// Message types carried by the link.
constexpr uint8_t kTypeSpectrum = 0;
constexpr uint8_t kTypeParameters = 1;
constexpr uint8_t kTypeLast = 14;

std::string serPort(Works& w) {
  return std::string(w.setup->SerPort, strnlen(w.setup->SerPort, sizeof w.setup->SerPort));
}

enum class Input { kNone, kData, kGone };

// Waits up to `ms` for input on `fd` (-1: the line is gone, just waits);
// `waited` gets the time waited, on the platform's clock.
Input waitInput(int fd, int64_t ms, int64_t* waited) {
  int64_t before = monotonicMs();
  int events = waitReadable(fd, ms);
  Input got = Input::kNone;
  if (events > 0 && (events & POLLIN)) {
    got = Input::kData;
  } else if (fd >= 0 && events > 0 && (events & (POLLHUP | POLLERR | POLLNVAL))) {
    // The other side has hung up with nothing left to read.
    got = Input::kGone;
  } else if (events != 0) {
    // An error with nothing to read: the line stays silent until something
    // comes; wait out the slice instead of spinning.
    sleepMs(ms);
  }
  *waited = monotonicMs() - before;
  return got;
}

bool sendCommand(Works& w, const char* text) {
  // A line that is gone takes nothing until it is back.
  if (w.trx.serFD < 0) return false;
  return writeSerialPort(w.trx.serFD, text, static_cast<int>(std::strlen(text)), w);
}

// A read that found the end of the line, or failed for good.
bool readEnded(ssize_t n) { return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN); }

}  // namespace

void rixLineLost(Works& w, const char* what, int err) {
  int fd = w.trx.serFD.exchange(-1);
  if (fd < 0) return;
  close(fd);
  if (LineWentAway(w.trx.serLine, monotonicMs()))
    logError("EXT IO line %s hung up (%s: %s), reopened every %d s", serPort(w).c_str(), what,
             std::strerror(err), static_cast<int>(kLineReopenEveryMs / 1000));
}

bool rixReopenWhenDue(Works& w) {
  LostLine& line = w.trx.serLine;
  if (w.trx.serFD >= 0 || !line.lost()) return false;
  int64_t now = monotonicMs();
  if (LineReminderDue(line, now))
    logError("EXT IO line %s still gone after %lld s", serPort(w).c_str(),
             static_cast<long long>((now - line.lostAt) / 1000));
  if (!LineReopenDue(line, now, false) || !OpenRixPort(w, false)) return false;
  logInfo("EXT IO line %s open again after %lld s", serPort(w).c_str(),
          static_cast<long long>(LineCameBack(line, now)));
  w.trx.serLineReturned = true;
  return true;
}

bool rixLinkEnabled(Works& w) { return w.setup->EnableRixLink == '1' && w.proc.running != 0; }

void rixLinkTimeout(Works& w, int which) {
  if (w.errors.errLinkTimer != 0) return;
  if (w.op.ModeWorkIdx == kIfRix) AddErrore(w, kErrRixExtio);
  w.errors.errLinkTimer = kRixHoldOffMs;
  trace("---------------------------------------TIMEOUT EXT IO %d\n", which);
}

bool OpenRixPort(Works& w, bool report) {
  std::string port = serPort(w);
  if (report) logInfo("Init Serial Port %s", port.c_str());
  int fd = open(mapPath(port).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (report) {
      logError("Unable to open device %s", port.c_str());
      AddErrore(w, kErrSerPortOpen);
    }
    w.trx.serFD = -1;
    return false;
  }
  termios t{};
  t.c_iflag = IGNPAR;
  t.c_cflag = CS8 | CREAD | CLOCAL;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcflush(fd, TCIFLUSH);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    if (report) {
      logError("Unable to open device %s", port.c_str());
      trace("Serial: Unable to open device %s\n", port.c_str());
      AddErrore(w, kErrSerPortOpen);
    }
    close(fd);
    w.trx.serFD = -1;
    return false;
  }
  w.trx.serFD = fd;
  logInfo("OK works->serFD=%d (%s)", fd, port.c_str());
  trace("------------------ OK works->serFD=%d (%s)\n", fd, port.c_str());
  return true;
}

bool readSerialPort(Works& w, uint8_t* buffer, int count) {
  int got = 0;
  int64_t silentMs = 0;  // not reset while this read lasts
  while (got < count) {
    if (!rixLinkEnabled(w) || w.trx.serFD < 0) return false;
    int64_t waited = 0;
    Input in = waitInput(w.trx.serFD, kWaitSliceMs, &waited);
    if (in == Input::kGone) {
      rixLineLost(w, "poll", EIO);
      return false;
    }
    if (in == Input::kNone) {
      silentMs += waited;
      if (silentMs >= kRixTimeoutMs) rixLinkTimeout(w, 3);
      continue;
    }
    ssize_t n = read(w.trx.serFD, buffer + got, static_cast<size_t>(count - got));
    if (n > 0) {
      got += static_cast<int>(n);
    } else if (readEnded(n)) {
      // End of file on a terminal: its other side hung up.
      rixLineLost(w, "read", n == 0 ? EIO : errno);
      return false;
    }
  }
  return true;
}

bool writeSerialPort(int fd, const char* buffer, int count, Works& w) {
  int done = 0;
  int64_t stalledMs = 0;
  while (done < count) {
    ssize_t n = write(fd, buffer + done, static_cast<size_t>(count - done));
    if (n > 0) {
      done += static_cast<int>(n);
      stalledMs = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      // A line that refuses its bytes has hung up: closed, and opened again
      // later.
      if (fd == w.trx.serFD)
        rixLineLost(w, "write", errno);
      else
        logError("EXT IO write error %d", errno);
      return false;
    }
    // The line takes nothing now: wait for room, not forever.
    if (stalledMs >= kRixTimeoutMs || !rixLinkEnabled(w)) {
      logError("EXT IO write stalled, %d of %d bytes sent", done, count);
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(kWaitSliceMs));
    stalledMs += kWaitSliceMs;
  }
  return true;
}

bool decodeCmdParameters(Works& w, uint8_t lengthBytes[4], uint8_t* subtype, int* length) {
  if (!readSerialPort(w, subtype, 1)) return false;
  if (!readSerialPort(w, lengthBytes, 4)) return false;
  *length = decodeRixLength(lengthBytes);
  return true;
}

void sendRixPendingCommands(Works& w) {
  std::atomic<uint8_t>& tune = w.tuner.TuneRixFlags;
  if (tune & kRixTuneAskRx) {
    sendCommand(w, "RX;");
    trace("SENT RIX RX;! (0x%x)\n", tune.load());
    tune.fetch_and(static_cast<uint8_t>(~kRixTuneAskRx));
    tune.fetch_or(kRixTuneEnded);
  }
  if (tune & kRixTuneAskCarrier) {
    sendCommand(w, "TU120;TX2;");
    trace("SENT RIX TX2;! (0x%x)\n", tune.load());
    tune.fetch_and(static_cast<uint8_t>(~kRixTuneAskCarrier));
    tune.fetch_or(kRixTuneCarrierSent);
  }
  std::atomic<uint8_t>& test = w.trx.TxTestFlags;
  uint8_t t = test;
  if ((t & kTxTestPending) && !(t & kTxTestCarrier)) {
    sendCommand(w, "RX;");
    trace("SENT RIX RX...\n");
    w.trx.TxTestDelay = 30;
    test.fetch_and(static_cast<uint8_t>(~kTxTestPending));
  }
  t = test;
  bool antennaQueued = (t & kTxTestAntennaQueued) != 0;
  bool antennaConfirmed = (t & kTxTestAntennaConfirmed) != 0;
  // While an antenna change waits for the board, the carrier waits too.
  if ((t & kTxTestPending) && (t & kTxTestCarrier) && antennaQueued == antennaConfirmed) {
    sendCommand(w, "TU120;TX2;");
    trace("SENT RIX TX2...\n");
    test.fetch_and(static_cast<uint8_t>(~kTxTestPending));
  }
  std::atomic<uint8_t>& power = w.station.PowerCmdFlags;
  if (power & kPowerCmdPending) {
    int mw = w.station.PowerCmdWatts;
    if (mw < 0 || mw > 9999) {
      logError("drive power %d mW out of range", mw);
      mw = mw < 0 ? 0 : 9999;
    }
    char text[16];
    std::snprintf(text, sizeof text, "TQ%04i;", mw);
    sendCommand(w, text);
    trace("--------------- SENT POWER TQ;! (%s)\n", text);
    power.fetch_and(static_cast<uint8_t>(~kPowerCmdPending));
    power.fetch_or(kPowerCmdSent);
  }
}

bool handleRixMessage(Works& w, uint8_t type) {
  uint8_t lengthBytes[4];
  uint8_t subtype = 0;
  int length = 0;
  if (!decodeCmdParameters(w, lengthBytes, &subtype, &length)) return false;
  uint8_t buffer[kRixPayloadMax];
  if (type == kTypeSpectrum && subtype == '0') {
    std::memset(buffer, 0, sizeof buffer);
    if (!readSerialPort(w, buffer, length)) return false;
    storeFFT(w, length, buffer);
    if (w.setup->EnableFFTlevel == '0') {
      uint8_t out[kRixSpectrumBins];
      // Entries 13, 45 and 47 have no writer but this thread.
      buildRemoteSpectrum(w.trx.RixParameters, length, buffer, out);
      // A payload longer than the transceiver's 1024 bins still sends no
      // more than `out` holds.
      const int total = length > 170 ? length - 170 : 0;
      w.services.sendWebSockSerSpectrFrame(w, out,
                                           total < kRixSpectrumBins ? total : kRixSpectrumBins);
    }
  } else if (type == kTypeParameters && subtype == '1') {
    std::memset(buffer, 0, sizeof buffer);
    if (!readSerialPort(w, buffer, length)) return false;
    storeParameters(w, length, buffer);
    w.services.sendWebSockSerParFrame(w, buffer, length);
  } else if (type != kTypeSpectrum && type != kTypeParameters) {
    logError("Error3");
  }
  // A message on a line that came back after a hang-up: the data is there
  // again.
  if (w.trx.serLineReturned) {
    w.trx.serLineReturned = false;
    DeleteErrore(w, kErrRixExtio);
  }
  sendRixPendingCommands(w);
  return true;
}

bool rixReceiveStep(Works& w, int64_t& silentMs) {
  // Header state: wait for a type byte. While the line is gone, that is
  // silence too.
  int available = 0;
  const int fd = w.trx.serFD;
  if (fd < 0 || ioctl(fd, FIONREAD, &available) != 0 || available <= 0) {
    int64_t waited = 0;
    Input in = waitInput(fd, kWaitSliceMs, &waited);
    silentMs += waited;
    if (in == Input::kGone) rixLineLost(w, "poll", EIO);
    if (in != Input::kData) {
      if (silentMs >= kRixTimeoutMs) {
        rixLinkTimeout(w, 1);
        silentMs = 0;
      }
      return true;
    }
  }
  silentMs = 0;
  uint8_t type = 0;
  ssize_t n = read(fd, &type, 1);
  if (n != 1 && readEnded(n)) {
    rixLineLost(w, "read", n == 0 ? EIO : errno);
    return true;
  }
  if (n != 1) {
    logError("error %d", static_cast<int>(n));
    rixLinkTimeout(w, 2);
    sleepMs(kWaitSliceMs);
    return true;
  }
  // A byte that is no message type is dropped: the stream finds its next
  // message by its type byte.
  if (type > kTypeLast) return true;
  // Body state.
  return handleRixMessage(w, type);
}

void Serial(Works& w) {
  w.trx.serLine = LostLine{};
  w.trx.serLineReturned = false;
  if (!OpenRixPort(w)) return;
  int mine = w.trx.serFD;
  int64_t silentMs = 0;
  // A line that hangs up is closed and opened again until the link ends.
  while (rixLinkEnabled(w)) {
    if (rixReopenWhenDue(w)) mine = w.trx.serFD;
    rixReceiveStep(w, silentMs);
    if (w.trx.serFD < 0) mine = -1;
  }
  trace("---------------------------------------Serial EXIT %x\n",
        static_cast<unsigned>(static_cast<char>(w.setup->EnableRixLink)));
  // The device is closed with the thread. A thread started again meanwhile
  // (work mode 1 left and chosen again) has its own descriptor: only ours
  // is closed and forgotten.
  if (mine < 0) return;
  int fd = mine;
  w.trx.serFD.compare_exchange_strong(fd, -1);
  close(mine);
}
