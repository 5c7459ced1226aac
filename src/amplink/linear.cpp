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
constexpr int kReplyBufferSize = 500;

// What the thread keeps between passes.
struct LinkRun {
  int64_t sentAt = 0;  // platform clock at the last write
  char reply[kReplyBufferSize + 1] = {};
  int count = 0;
};

// Thread-local: each Linear thread (one per process; tests may run several
// in turn) has its own.
thread_local LinkRun* run = nullptr;

void sendText(Works& w, int state, const std::string& text, int next = kLinkWaitReply) {
  LastCmdSent(w, text[0], text[1], state);
  writeLinearPort(w.linFD, text.data(), text.size());
  if (run != nullptr) run->sentAt = monotonicMs();
  linearProcessStatus = next;
}

// The tune-value states read and change TuneVal under the tuner's lock;
// TuneC, TuneL and TuneMode follow the value sent.
void sendTune(Works& w, int state, uint32_t (*change)(Works&), int bypass, const char* note) {
  TuneValLock lock(w);
  w.TuneVal = change(w);
  ReadTnePar(w);
  uint32_t v = w.TuneVal;
  w.TuneBypass = static_cast<uint8_t>(bypass);
  std::string text = strprintf("MT1%08X;", v);
  if (note != nullptr) trace(note, text.c_str());
  sendText(w, state, text);
}

void waitReply(Works& w) {
  LinkRun& r = *run;
  int64_t elapsed = monotonicMs() - r.sentAt;
  counterrortimeout = static_cast<int32_t>(elapsed);
  if (elapsed >= kReplyTimeoutMs) {
    // A partial reply left by the silence would corrupt the next one.
    if (r.count > 0) trace("partial reply dropped: %.*s\n", r.count, r.reply);
    r.count = 0;
    if (w.linFD >= 0) tcflush(w.linFD, TCIFLUSH);
    GestRetrayCMD(w);
    return;
  }
  int ev = waitReadable(w.linFD, kReplyTimeoutMs - elapsed);
  if (ev == 0) return;
  if (ev < 0 || !(ev & POLLIN)) {
    // The line reports an error or a hang-up with nothing to read: it
    // stays silent until the time-out.
    sleepMs(kReplyTimeoutMs - elapsed);
    return;
  }
  char c;
  ssize_t n = read(w.linFD, &c, 1);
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
  linearProcessStatus = kLinkDecode;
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
      sendText(w, state, strprintf("SA%d;", w.antennaIdx + 1));
      break;
    case kLinkFreqMeasured:
      sendText(w, state, "FM;");
      break;
    case kLinkFrequency: {
      int32_t f = w.Frequency;
      sendText(w, state, strprintf("FA%011lu;", static_cast<unsigned long>(f < 0 ? 0 : f)));
      break;
    }
    case kLinkTuneRead:
      sendText(w, state, "MT;");
      break;
    case kLinkTuneVal: {
      TuneValLock lock(w);
      uint32_t v = w.TuneVal;
      w.TuneBypass = (v & kTuneBypassBit) ? 1 : 0;
      sendText(w, state, strprintf("MT1%08X;", v));
      break;
    }
    case kLinkFreqSense:
      sendText(w, state, strprintf("FS%01d%04d;", w.FreqSensIn.load(), w.FreqPeriodTime / 10));
      break;
    case kLinkClearProt:
      sendText(w, state, "CPFFFF;");
      break;
    case kLinkAttenuator:
      SetAttenuatorCMD(w, w.attWanted, state);
      break;
    case kLinkAttenuatorTune:
      SetAttenuatorCMD(w, w.AttenuatorTune, state);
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
      w.bypassReq = 0;
      trace(">> AB0;\n");
      sendText(w, state, "AB0;");
      break;
    case kLinkAmpBypass:
      w.bypassReq = 1;
      w.attShown = 4;
      trace(">> AB1;\n");
      sendText(w, state, "AB1;");
      break;
    case kLinkInputAntenna: {
      std::string text = strprintf("AN%d;", w.AntennaIn.load());
      trace(">> %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkThresholds:
      sendText(
          w, state,
          strprintf("TS%04d%04d%04d%04d;", w.TuneThreshold[0].load(), w.TuneThreshold[1].load(),
                    w.TuneThreshold[2].load(), w.TuneThreshold[3].load()));
      break;
    case kLinkFan: {
      int speed = w.FanSpeed;
      std::string text = strprintf(w.FANmode == 0 ? "FN1%03d;" : "FN2%03d;", speed);
      w.FanSpeedSent = speed;
      trace(">> ++++FAN SET :  %s\n", text.c_str());
      sendText(w, state, text);
      // The fan decision may choose again.
      w.FanCmdPending = 0;
      break;
    }
    case kLinkProtParams: {
      std::string text = strprintf("PS%04d%04d%04d%04d;", w.PSpar1.load(), w.PSpar2.load(),
                                   w.PSpar3.load(), w.PSpar4.load());
      trace(">> %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkTuneFromMem:
      sendTune(
          w, state,
          [](Works& x) -> uint32_t {
            LoadTuneFromMEM(x, x.antennaIdx);
            return x.TuneVal;
          },
          0, nullptr);
      break;
    case kLinkRelays: {
      std::string text = strprintf("SF30000%02x;", w.relayByte.load());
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
      std::string text = strprintf("GM%04d%04d;", w.GMpar1.load(), w.GMpar2.load());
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
      if (w.GSset[1] != '\0') {
        if (w.ModeWorkIdx == 0)
          w.GSset[1] = static_cast<char>(w.GSset[1] | 0x02);
        else
          w.GSset[1] = static_cast<char>(w.GSset[1] & ~0x02);
      }
      sendText(w, state, strprintf("GS%s;", w.GSset));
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
            return (x.TuneVal | kTuneBypassBit) & ~(kTuneLcBit | kTuneClBit);
          },
          1, nullptr);
      break;
    case kLinkTuneDefault:
      sendTune(
          w, state, [](Works&) -> uint32_t { return kTuneClBit; }, 0,
          ">>WR MEM TUNE_DEFAULT: %s\n");
      break;
    case kLinkFanCpu: {
      int speed = w.FanCpu;
      std::string text = strprintf("FN1%03d;", speed);
      w.FanSpeedSent = speed;
      trace(">>CPU %s\n", text.c_str());
      sendText(w, state, text);
      break;
    }
    case kLinkCurrentMult: {
      std::string text = strprintf("CM%01.09f;", w.CMmult.load());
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
  LinkRun state;
  run = &state;
  linearProcessStatus = kLinkStatus;
  OpenLinear(w);
  state.sentAt = monotonicMs();
  while (w.running != 0) {
    int s = linearProcessStatus;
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
          linearProcessStatus = kLinkStatus;
        }
        break;
    }
  }
  if (w.linFD >= 0) close(w.linFD);
  w.linFD = -1;
  run = nullptr;
}
