#include "amplink/command_link.h"

#include <cmath>
#include <cstdio>

#include "core/defaults.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "station/calibration.h"

namespace {

int nextSlot(int i) { return i + 1 >= kCmdRingSize ? 0 : i + 1; }

int countLocked(const Works& w) {
  int n = w.link.PNTIn_CMDLinear - w.link.PNTOut_CMDLinear;
  return n < 0 ? n + kCmdRingSize : n;
}

// A threshold in ADC counts: truncated and capped at the 12-bit maximum.
int32_t toCounts(double v) {
  if (!std::isfinite(v) || v >= 4095.0) return 4095;
  if (v <= 0.0) return 0;
  return static_cast<int32_t>(v);
}

}  // namespace

bool IncPNTIn_CMDLinear(int state, Works& w) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  // One slot stays free: a full ring must not look empty.
  if (countLocked(w) >= kCmdRingSize - 1) {
    logError("amplifier command ring full, link state %d dropped", state);
    return false;
  }
  int in = w.link.PNTIn_CMDLinear;
  w.link.CMDLinear[in] = state;
  w.link.PNTIn_CMDLinear = nextSlot(in);
  return true;
}

bool PopCmdLinear(Works& w, int32_t& state) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  int out = w.link.PNTOut_CMDLinear;
  if (out == w.link.PNTIn_CMDLinear) return false;
  state = w.link.CMDLinear[out];
  w.link.CMDLinear[out] = 0;
  w.link.PNTOut_CMDLinear = nextSlot(out);
  return true;
}

int CmdRingCount(Works& w) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  return countLocked(w);
}

std::vector<int32_t> CmdRingSnapshot(Works& w) {
  std::lock_guard<std::mutex> lock(w.link.ringMutex);
  std::vector<int32_t> out;
  for (int i = w.link.PNTOut_CMDLinear; i != w.link.PNTIn_CMDLinear; i = nextSlot(i))
    out.push_back(w.link.CMDLinear[i]);
  return out;
}

void LastCmdSent(Works& w, char letter1, char letter2, int state) {
  w.link.lastCmd.code[0] = letter1;
  w.link.lastCmd.code[1] = letter2;
  w.link.lastCmd.code[2] = '\0';
  w.link.lastCmd.state = state;
}

void NextCmdPriority(Works& w, int fallback) {
  w.link.retryCount = 0;
  w.link.linearProcessStatus = fallback;
  if (w.link.cmdPending == 0) return;
  int32_t state = 0;
  if (!PopCmdLinear(w, state)) {
    w.link.cmdPending = 0;
    if (w.link.ErrResetPhase == kErrResetQueued) {
      trace(">>> ERRORI: Send All CMD for Error\n");
      w.link.ErrResetPhase = kErrResetDrained;
    }
    return;
  }
  w.link.linearProcessStatus = state;
  trace("cmd ext: %d\n", state);
}

void GestRetrayCMD(Works& w) {
  ++w.link.retryTotal;
  char c1 = w.link.lastCmd.code[0], c2 = w.link.lastCmd.code[1];
  if (w.link.retryCount < 3) {
    ++w.link.retryCount;
    w.link.linearProcessStatus = w.link.lastCmd.state;
    trace("--------------------------------------- ERROR LINEAR: RETRAY %c%c (%d , %d)\n", c1, c2,
          w.link.retryTotal.load(), w.link.retryCount.load());
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "Err %c%c", c1, c2);
  w.errors.errLinkText.set(text);
  if (w.errors.errLinkTimer == 0) {
    AddErrore(w, kErrComm);
    w.errors.errLinkTimer = 2000;
  }
  trace(
      "---------------------------------------STOP RETRAY!! %c%c (%d, %d) Restart da ST "
      "(Timer: %i)\n",
      c1, c2, w.link.retryTotal.load(), w.link.retryCount.load(), w.errors.errLinkTimer.load());
  ++w.link.retryFailures;
  w.link.linearProcessStatus = kLinkStatus;
  w.link.retryCount = 0;
}

void InitMicroCmd(Works& w) {
  trace("Init CRT ... \n");
  for (int s : {kLinkVersion, kLinkEeprom0, kLinkEeprom1, kLinkEeprom2, kLinkEeprom3, kLinkProtOff})
    IncPNTIn_CMDLinear(s, w);
  w.thresh.TSrow = kTSrowNone;
  SearchCambioSoglie_TS(w);
  w.thermal.FanSpeed = 100;
  w.thermal.FanSpeedPrev = 100;
  for (int s :
       {kLinkFan, kLinkInputAntenna, kLinkAntenna, kLinkFreqSense, kLinkTuneVal, kLinkProtParams,
        kLinkGenericMode, kLinkGeneralRead, kLinkClearProt, kLinkResetDone, kLinkCurrentMult})
    IncPNTIn_CMDLinear(s, w);
}

void SearchCambioSoglie_TS(Works& w) {
  long freq = w.op.Frequency;
  if (w.cal.calRows <= 0 || freq == 0) {
    if (w.thresh.TSrow < 0) {
      for (size_t i = 0; i < kDefaultTuneThreshold.size(); ++i)
        w.thresh.TuneThreshold[i] = kDefaultTuneThreshold[i];
      w.thresh.TSrow = kTSrowDefaults;
      IncPNTIn_CMDLinear(kLinkThresholds, w);
    }
    return;
  }
  int i = CalSegment(w, freq);
  if (i < 0 || i == w.thresh.TSrow) return;
  const CalRow& r = w.cal.calTab[i];
  w.thresh.TuneThreshold[0] = toCounts(std::sqrt(static_cast<double>(r.thrPwrIn) / r.kPwrIn));
  w.thresh.TuneThreshold[3] = toCounts(static_cast<double>(r.thrCurrent) * 4096.0 / 14.05);
  w.thresh.TuneThreshold[1] = toCounts(std::sqrt(static_cast<double>(r.thrFwd) / r.kFwd));
  w.thresh.TuneThreshold[2] = toCounts(std::sqrt(static_cast<double>(r.thrRefl) / r.kRefl));
  w.thresh.TSrow = i;
  IncPNTIn_CMDLinear(kLinkThresholds, w);
}
