#include "amplink/linear.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplink/command_link.h"
#include "amplink/linear_port.h"
#include "amplink/reply_decoder.h"
#include "core/works.h"
#include "platform/platform.h"
#include "tuner/tune_lock.h"
#include "tuner/tune_memory.h"
#include "tuner/tune_value.h"

namespace {

constexpr int kReplyTimeoutMs = 1500;

std::string portName(const Works& w) {
  return std::string(w.setup->LinPort, strnlen(w.setup->LinPort, sizeof w.setup->LinPort));
}

// The line's other side has gone (a hang-up, an adapter pulled out): the
// descriptor is dead for good, so it is closed and the path reopened every
// few seconds. Commands meanwhile go unanswered and follow the retry rule,
// error 4 included.
void lineLost(Works& w, const char* what, int err) {
  int fd = w.link.linFD;
  if (fd >= 0) close(fd);
  w.link.linFD = -1;
  w.link.linkRun.unreadCount = w.link.linkRun.unreadAt = 0;
  if (!LineWentAway(w.link.linkRun.line, monotonicMs())) return;
  logError("amplifier line %s hung up (%s: %s), reopened every %d s", portName(w).c_str(), what,
           std::strerror(err), static_cast<int>(kLineReopenEveryMs / 1000));
}

// While the line is gone: the reminder once a minute and the reopen every
// few seconds. Once it opens, the link starts again with "ST;".
void reopenWhenDue(Works& w) {
  LinkRun& r = w.link.linkRun;
  const bool asked = w.link.reopenNow.exchange(0) != 0;
  if (w.link.linFD >= 0 || !r.line.lost()) return;
  int64_t now = monotonicMs();
  if (LineReminderDue(r.line, now))
    logError("amplifier line %s still gone after %lld s", portName(w).c_str(),
             static_cast<long long>((now - r.line.lostAt) / 1000));
  if (!LineReopenDue(r.line, now, asked)) return;
  if (!OpenLinear(w, asked ? LineOpen::Report : LineOpen::Quiet)) return;
  logInfo("amplifier line %s open again after %lld s", portName(w).c_str(),
          static_cast<long long>(LineCameBack(r.line, now)));
  r.count = 0;
  w.link.retryCount = 0;
  w.link.linearProcessStatus = kLinkStatus;
}

void sendText(Works& w, int state, const std::string& text, int next = kLinkWaitReply) {
  LastCmdSent(w, text[0], text[1], state);
  if (w.link.linFD >= 0 && !writeLinearPort(w.link.linFD, text.data(), text.size()))
    lineLost(w, "write", errno);
  w.link.counterrortimeout = 0;
  w.link.linkRun.sentAt = monotonicMs();
  w.link.linearProcessStatus = next;
}

// The tune-value states read and change TuneVal under the tuner's lock;
// TuneC, TuneL and TuneMode follow the value sent.
void sendTune(Works& w, int state, uint32_t (*change)(Works&), int bypass, const char* note) {
  TuneValLock lock(w);
  w.tuner.TuneVal = change(w);
  ReadTnePar(w);
  uint32_t v = w.tuner.TuneVal;
  w.op.TuneBypass = static_cast<uint8_t>(bypass);
  std::string text = strprintf("MT1%08X;", v);
  if (note != nullptr) trace(note, text.c_str());
  sendText(w, state, text);
}

bool readLine(Works& w, int64_t waitMs);
bool takeByte(Works& w, char c);

void waitReply(Works& w) {
  LinkRun& r = w.link.linkRun;
  int64_t elapsed = monotonicMs() - r.sentAt;
  w.link.counterrortimeout = static_cast<int32_t>(elapsed);
  if (elapsed >= kReplyTimeoutMs) {
    // A partial reply left by the silence would corrupt the next one.
    if (r.count > 0) trace("partial reply dropped: %.*s\n", r.count, r.reply);
    r.count = 0;
    r.unreadCount = r.unreadAt = 0;
    if (w.link.linFD >= 0) tcflush(w.link.linFD, TCIFLUSH);
    GestRetrayCMD(w);
    return;
  }
  if (r.unreadAt >= r.unreadCount && !readLine(w, kReplyTimeoutMs - elapsed)) return;
  // The bytes that have come, up to the end of one reply; the rest stays
  // for the next.
  while (r.unreadAt < r.unreadCount) {
    if (takeByte(w, r.unread[r.unreadAt++])) return;
  }
}

// Waits up to `waitMs` for the line and reads what has come; false when
// nothing was read.
bool readLine(Works& w, int64_t waitMs) {
  LinkRun& r = w.link.linkRun;
  // A line that is gone is looked at again for its reopen within the wait.
  if (w.link.linFD < 0 && waitMs > kLineReopenEveryMs / 4) waitMs = kLineReopenEveryMs / 4;
  int ev = waitReadable(w.link.linFD, waitMs);
  if (ev == 0 || w.link.linFD < 0) return false;
  if (ev < 0 || !(ev & POLLIN)) {
    if (ev > 0 && (ev & (POLLHUP | POLLERR | POLLNVAL))) {
      lineLost(w, "poll", EIO);
      return false;
    }
    // An error with nothing to read: the line stays silent until the
    // time-out.
    sleepMs(waitMs);
    return false;
  }
  ssize_t n = read(w.link.linFD, r.unread, sizeof r.unread);
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    // End of file on a terminal: its other side hung up. The command is
    // then unanswered and waits for its time-out like any other.
    lineLost(w, "read", n == 0 ? EIO : errno);
    return false;
  }
  if (n <= 0) {
    logError("timeout %d\n", static_cast<int>(n));
    GestRetrayCMD(w);
    sleepMs(20);
    return false;
  }
  r.unreadCount = static_cast<int>(n);
  r.unreadAt = 0;
  return true;
}

// Takes one byte into the reply; true once the reply is complete (or
// rejected) and the link has moved on.
bool takeByte(Works& w, char c) {
  LinkRun& r = w.link.linkRun;
  if (r.count >= kReplyBufferSize) {
    trace("<<<<<<<<<<<<<<<<<<<<ERROR COUNTER LINEAR (CounterLinear)\n");
    r.count = 0;
  }
  r.reply[r.count++] = c;
  if (c != ';') return false;
  r.reply[r.count] = '\0';
  char computed[3];
  if (!ReplyCrcMatches(r.reply, static_cast<size_t>(r.count), computed)) {
    trace("**** CHK ERROR!! %s %.2s\n", computed, r.reply);
    // A reply that fails its check is not decoded: the command goes again.
    r.count = 0;
    GestRetrayCMD(w);
    sleepMs(20);
    return true;
  }
  w.link.linearProcessStatus = kLinkDecode;
  return true;
}

}  // namespace

void SetAttenuatorCMD(Works& w, int step, int state) {
  static const char* const kText[] = {"AT00;", "AT01;", "AT10;", "AT11;"};
  if (step < 0 || step > 3) {
    logError("attenuator step %d out of range", step);
    step = 3;
  }
  sendText(w, state, kText[step]);
  trace("................AT>> %s\n", kText[step]);
}

bool SendLinkCommand(Works& w, int state) {
  switch (state) {
    case kLinkVersion:
      sendText(w, state, "VSM;");
      break;
    case kLinkStatus:
      sendText(w, state, "ST;");
      break;
    case kLinkAntenna:
      sendText(w, state, strprintf("SA%d;", w.op.antennaIdx + 1));
      break;
    case kLinkFreqMeasured:
      sendText(w, state, "FM;");
      break;
    case kLinkFrequency: {
      int32_t f = w.op.Frequency;
      sendText(w, state, strprintf("FA%011lu;", static_cast<unsigned long>(f < 0 ? 0 : f)));
      break;
    }
    case kLinkTuneRead:
      sendText(w, state, "MT;");
      break;
    case kLinkTuneVal: {
      TuneValLock lock(w);
      uint32_t v = w.tuner.TuneVal;
      w.op.TuneBypass = (v & kTuneBypassBit) ? 1 : 0;
      sendText(w, state, strprintf("MT1%08X;", v));
      break;
    }
    case kLinkFreqSense:
      sendText(w, state,
               strprintf("FS%01d%04d;", w.tuner.FreqSensIn.load(), w.tuner.FreqPeriodTime / 10));
      break;
    case kLinkClearProt:
      sendText(w, state, "CPFFFF;");
      break;
    case kLinkAttenuator:
      SetAttenuatorCMD(w, w.op.attWanted, state);
      break;
    case kLinkAttenuatorTune:
      SetAttenuatorCMD(w, w.tuner.AttenuatorTune, state);
      break;
    case kLinkAttenuatorMax:
      SetAttenuatorCMD(w, 3, state);
      break;
    case kLinkProtOff:
      sendText(w, state, "MP0;");
      break;
    case kLinkProtOn:
      sendText(w, state, "MP1;");
      break;
    case kLinkAmpOn:
      w.link.bypassReq = 0;
      trace(">> AB0;\n");
      sendText(w, state, "AB0;");
      break;
    case kLinkAmpBypass:
      w.link.bypassReq = 1;
      w.op.attShown = 4;
      trace(">> AB1;\n");
      sendText(w, state, "AB1;");
      break;
    case kLinkInputAntenna: {
      std::string text = strprintf("AN%d;", w.op.AntennaIn.load());
      trace(">> %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkThresholds:
      sendText(w, state,
               strprintf("TS%04d%04d%04d%04d;", w.thresh.TuneThreshold[0].load(),
                         w.thresh.TuneThreshold[1].load(), w.thresh.TuneThreshold[2].load(),
                         w.thresh.TuneThreshold[3].load()));
      break;
    case kLinkFan: {
      int speed = w.thermal.FanSpeed;
      std::string text = strprintf(w.thermal.FANmode == 0 ? "FN1%03d;" : "FN2%03d;", speed);
      w.thermal.FanSpeedSent = speed;
      trace(">> ++++FAN SET :  %s\n", text.c_str());
      sendText(w, state, text);
      // The fan decision may choose again.
      w.thermal.FanCmdPending = 0;
      break;
    }
    case kLinkProtParams: {
      std::string text =
          strprintf("PS%04d%04d%04d%04d;", w.thresh.PSpar1.load(), w.thresh.PSpar2.load(),
                    w.thresh.PSpar3.load(), w.thresh.PSpar4.load());
      trace(">> %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkTuneFromMem:
      sendTune(
          w, state,
          [](Works& x) -> uint32_t {
            LoadTuneFromMEM(x, x.op.antennaIdx);
            return x.tuner.TuneVal;
          },
          0, nullptr);
      break;
    case kLinkRelays: {
      std::string text = strprintf("SF30000%02x;", w.thresh.relayByte.load());
      trace(">> %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkBoardReset:
      sendText(w, state, "MR1;", kLinkHalted);
      break;
    case kLinkResetDone:
      sendText(w, state, "MR0;");
      break;
    case kLinkGenericMode: {
      std::string text = strprintf("GM%04d%04d;", w.thresh.GMpar1.load(), w.thresh.GMpar2.load());
      trace(">> %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkGeneralRead:
      trace(">>r: %s\n", "GS;");
      sendText(w, state, "GS;");
      break;
    case kLinkGeneralSet: {
      // Bit 1 of the second character tells the board whether it measures
      // the frequency itself (work mode 0).
      if (w.thresh.GSset[1] != '\0') {
        if (w.op.ModeWorkIdx == 0)
          w.thresh.GSset[1] = static_cast<char>(w.thresh.GSset[1] | 0x02);
        else
          w.thresh.GSset[1] = static_cast<char>(w.thresh.GSset[1] & ~0x02);
      }
      sendText(w, state, strprintf("GS%s;", w.thresh.GSset));
      break;
    }
    case kLinkEeprom0:
      sendText(w, state, "ER0000;");
      break;
    case kLinkEeprom1:
      sendText(w, state, "ER0001;");
      break;
    case kLinkEeprom2:
      sendText(w, state, "ER0002;");
      break;
    case kLinkEeprom3:
      sendText(w, state, "ER0003;");
      break;
    case kLinkTuneBypass:
      sendTune(
          w, state,
          [](Works& x) -> uint32_t {
            return (x.tuner.TuneVal | kTuneBypassBit) & ~(kTuneLcBit | kTuneClBit);
          },
          1, nullptr);
      break;
    case kLinkTuneDefault:
      sendTune(
          w, state, [](Works&) -> uint32_t { return kTuneClBit; }, 0,
          ">>WR MEM TUNE_DEFAULT: %s\n");
      break;
    case kLinkFanCpu: {
      int speed = w.thermal.FanCpu;
      std::string text = strprintf("FN1%03d;", speed);
      w.thermal.FanSpeedSent = speed;
      trace(">>CPU %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkCurrentMult: {
      std::string text = strprintf("CM%01.09f;", w.board.CMmult.load());
      trace("--------------------------------------------- MOLTIPLICATORE %s \n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkTuneBypassOnly:
      sendTune(
          w, state, [](Works&) -> uint32_t { return kTuneBypassBit; }, 1, nullptr);
      break;
    default:
      return false;
  }
  return true;
}

void Linear(Works& w) {
  LinkRun& state = w.link.linkRun;
  state = LinkRun{};
  w.link.linearProcessStatus = kLinkStatus;
  // A line that does not open at the start is tried again like one that
  // hung up (the failure is already logged and fatal).
  if (!OpenLinear(w)) {
    state.line.lostAt = state.line.lostLoggedAt = monotonicMs();
    state.line.reopenAt = state.line.lostAt + kLineReopenEveryMs;
  }
  state.sentAt = monotonicMs();
  while (w.proc.running != 0) {
    reopenWhenDue(w);
    int s = w.link.linearProcessStatus;
    switch (s) {
      case kLinkWaitReply:
        waitReply(w);
        break;
      case kLinkDecode:
        DecodeCatCmd(w, state.reply + 2, state.count);
        state.count = 0;
        break;
      case kLinkHalted:
        sleepMs(1000);
        break;
      default:
        if (!SendLinkCommand(w, s)) {
          // Nothing sends this state; polling it again would spin.
          logError("amplifier link state %d unknown, back to status", s);
          w.link.linearProcessStatus = kLinkStatus;
        }
        break;
    }
  }
  if (w.link.linFD >= 0) close(w.link.linFD);
  w.link.linFD = -1;
}
