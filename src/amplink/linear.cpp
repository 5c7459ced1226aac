#include "amplink/linear.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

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

void sendText(Works& w, int state, const std::string& text, int next = kLinkWaitReply) {
  LastCmdSent(w, text[0], text[1], state);
  writeLinearPort(w.link.linFD, text.data(), text.size());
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

void waitReply(Works& w) {
  LinkRun& r = w.link.linkRun;
  int64_t elapsed = monotonicMs() - r.sentAt;
  w.link.counterrortimeout = static_cast<int32_t>(elapsed);
  if (elapsed >= kReplyTimeoutMs) {
    // A partial reply left by the silence would corrupt the next one.
    if (r.count > 0) trace("partial reply dropped: %.*s\n", r.count, r.reply);
    r.count = 0;
    if (w.link.linFD >= 0) tcflush(w.link.linFD, TCIFLUSH);
    GestRetrayCMD(w);
    return;
  }
  int ev = waitReadable(w.link.linFD, kReplyTimeoutMs - elapsed);
  if (ev == 0) return;
  if (ev < 0 || !(ev & POLLIN)) {
    // The line reports an error or a hang-up with nothing to read: it
    // stays silent until the time-out.
    sleepMs(kReplyTimeoutMs - elapsed);
    return;
  }
  char c;
  ssize_t n = read(w.link.linFD, &c, 1);
  if (n != 1) {
    logError("timeout %d\n", static_cast<int>(n));
    GestRetrayCMD(w);
    sleepMs(20);
    return;
  }
  if (r.count >= kReplyBufferSize) {
    trace("<<<<<<<<<<<<<<<<<<<<ERROR COUNTER LINEAR (CounterLinear)\n");
    r.count = 0;
  }
  r.reply[r.count++] = c;
  if (c != ';') return;
  r.reply[r.count] = '\0';
  char computed[3];
  if (!ReplyCrcMatches(r.reply, static_cast<size_t>(r.count), computed)) {
    trace("**** CHK ERROR!! %s %.2s\n", computed, r.reply);
    // A reply that fails its check is not decoded: the command goes again.
    r.count = 0;
    GestRetrayCMD(w);
    sleepMs(20);
    return;
  }
  w.link.linearProcessStatus = kLinkDecode;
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
  OpenLinear(w);
  state.sentAt = monotonicMs();
  while (w.proc.running != 0) {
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
