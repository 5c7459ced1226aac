/*
 * Runs the screen's periodic cycle on the timer thread. Each cycle takes the framebuffer's drawing
 * lock, points the framebuffer's recording at loop.frame, and runs the per-frame duties in a fixed
 * order: the fatal-error line, the transmit view, the screensaver, the network refresh, frequency
 * following, the screen with its bar, and the WebSocket status frame. It then composes and
 * presents only when the recording differs from what is on screen. After the sleep,
 * DisplayCountdowns charges the measured cycle time against the link error timer, the two peak
 * holds and the temperature log clock. DisplayLoop carries the transceiver parameter copy, the CPU
 * temperature throttle and the last presented frame from one cycle to the next.
 */
#include "ui/display_loop.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

#include "amplink/status_text.h"
#include "core/command_ring.h"
#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "links/rix_params.h"
#include "platform/platform.h"
#include "protection/temp_log.h"
#include "protection/temperature.h"
#include "remote/senders.h"
#include "station/frequency_follow.h"
#include "system/info_file.h"
#include "ui/buttons.h"
#include "ui/meters.h"
#include "ui/scope_view.h"
#include "ui/screensaver.h"
#include "ui/work_image.h"

namespace {

// Parameter record entries the loop reads.
constexpr int kParamFrequency = 3;
constexpr int kParamTransmit = 10;
constexpr int kParamAntennaIn = 48;

// The network state and the information file are refreshed this often.
constexpr int64_t kNetworkRefreshMs = 120 * 1000;

void fatalErrorLine(Works& w) {
  const int fatal = w.proc.fatalError;
  // A positive value is a reporting worker's code, -1 is what Retry or Cancel leave, and 0 draws
  // nothing.
  if (fatal >= 1) {
    // The error page offers Retry and Cancel; a menu in use is left alone,
    // and so is the main screen once the operator has left the page.
    if (w.ui.currentScreen == kScreenMain && w.ui.fatalPageLeft == 0)
      w.ui.currentScreen = kScreenErrors;
    char s[128];
    std::snprintf(s, sizeof s, "Error! %s", w.proc.fatalText.get().c_str());
    putString(8, 100, 400, s, 250, 250, 250, w.proc.fbCtx);
  } else if (fatal == -1) {
    // Only the -1 of Retry or Cancel is cleared: a worker that reports
    // again meanwhile (a Retry that fails at once) keeps its report, and the
    // next frame shows the page again.
    int32_t retried = -1;
    w.proc.fatalError.compare_exchange_strong(retried, 0);
    w.ui.fatalPageLeft = 0;
    w.ui.currentScreen = kScreenMain;
    SetWorkImg(w);
  }
}

// The view shown while transmitting, and the one to go back to.
void transmitView(Works& w) {
  // viewBeforeTX of -1 means no view is saved, so each transition is acted on once: entering
  // transmit saves the view and switches to ViewTX, and leaving restores the saved view. A ViewTX
  // outside 1..5 leaves the view alone.
  const bool tx = isTransmitting(w.meas);
  const int viewTx = w.ui.ViewTX;
  if (viewTx > 0 && viewTx <= 5) {
    if (!tx && w.ui.viewBeforeTX >= 0) {
      w.ui.ViewType = w.ui.viewBeforeTX.load();
      SetWorkImg(w);
      w.ui.viewBeforeTX = -1;
    }
    if (tx && w.ui.viewBeforeTX == -1) {
      w.ui.viewBeforeTX = w.ui.ViewType.load();
      w.ui.ViewType = viewTx;
      SetWorkImg(w);
    }
  }
  // The screensaver is switched off on every frame spent transmitting, not only on the first.
  if (tx) DisattivoScreenSave(w);
}

void networkRefresh(Works& w) {
  // Skipped while a LAN read is busy or a software update is armed.
  if (w.proc.lanBusy != 0 || (w.sys.updFlags & kUpdSoftwareArmed) != 0) return;
  const int64_t last = w.proc.lanReadTime;
  // A negative lanReadTime refreshes at once. With the last read at 10000 ms, a cycle at 100000 ms
  // is skipped (90000 < 120000), and one at 130000 ms refreshes.
  if (last >= 0 && monotonicMs() - last < kNetworkRefreshMs) return;
  w.services.StartThreadLANinfo(w);
  WrInfoFile(w);
}

// The command is queued only on the change to 0, not on every frame.
void inputAntennaZero(Works& w) {
  if (w.op.AntennaIn > 0) {
    w.op.AntennaIn = 0;
    IncPNTIn_CMDLinear(kLinkInputAntenna, w);
  }
}

// The transceiver's input antenna and transmit state (work mode 1).
void followTransceiver(Works& w, DisplayLoop& loop) {
  const int32_t* p = loop.parameters;
  w.trx.rixTransmit = p[kParamTransmit] == 1 ? 1 : 0;
  if (w.trx.rixTransmit != 0) DisattivoScreenSave(w);
  // The input antenna follows the transceiver's entry only while neither side transmits and no
  // auto-tune runs, so it is never switched under power.
  if (!isTransmitting(w.meas) && w.op.AntennaIn != p[kParamAntennaIn] && w.tuner.AutoTuneRun == 0 &&
      w.trx.rixTransmit == 0) {
    const int32_t before = w.op.AntennaIn;
    w.op.AntennaIn = p[kParamAntennaIn];
    IncPNTIn_CMDLinear(kLinkInputAntenna, w);
    trace("----------***************** SET ANTENNA IN:%i (%i %i)\n", p[kParamAntennaIn], before,
          p[kParamTransmit]);
  }
  AutoTuneOnTransmit(w, loop.txCounters);
}

void followFrequency(Works& w, DisplayLoop& loop) {
  switch (w.op.ModeWorkIdx) {
    case kIfRix:
      // loop.parameters is refreshed only in this mode. LoadButtons and followTransceiver read
      // this copy later in the same cycle.
      getParameters(loop.parameters, w);
      // While transmitting, the last received frequency is kept.
      if (!isTransmitting(w.meas)) w.op.Frequency = loop.parameters[kParamFrequency];
      break;
    case kIfFt817:
      inputAntennaZero(w);
      w.op.Frequency = w.trx.CatFrequency.load();
      break;
    case kIfGeneric:
      w.op.Frequency = w.meas.FreqMeasured.load();
      inputAntennaZero(w);
      break;
    default:
      break;
  }
  if (FollowFrequency(w)) DisattivoScreenSave(w);
  if (w.op.ModeWorkIdx == kIfRix) followTransceiver(w, loop);
}

void statusLine(Works& w) {
  FrameBuffer* fb = w.proc.fbCtx;
  if (w.ui.overlayFlags != kOverlayStatus) {
    const std::string s = StatusLineText(w);
    // Right-aligned so that the text ends at x 780.
    putString(6, 780 - getStringSpace(6, s.c_str()), 17, s.c_str(), 255, 255, 255, fb);
  }
  if (w.proc.amplifierName[0] != '\0')
    putString(6, 25, 17, w.proc.amplifierName, 255, 255, 255, fb);
}

void drawScreen(Works& w, DisplayLoop& loop) {
  const int64_t now = monotonicMs();
  // INT64_MIN makes the first frame read the temperatures; afterwards they are read at most once
  // per 1000 ms.
  if (loop.cpuTempReadAt == INT64_MIN || now - loop.cpuTempReadAt >= 1000) {
    loop.cpuTempReadAt = now;
    ReadCPUTemp(w);
  }
  ReadDataOra(w);
  statusLine(w);
  if (w.ui.reloadImage == 1) {
    SetWorkImg(w);
    w.ui.reloadImage = 0;
  }
  LoadButtons(w, loop.parameters);
  // With any overlay open, only the bar and the overlay are drawn, without meters or grid.
  if (w.ui.overlayFlags != 0) return;
  const int screen = w.ui.currentScreen;
  if (screen == kScreenSettings || screen == kScreenValueEdit) return;
  const int view = w.ui.ViewType;
  if (view < 4) DrawMeters(w, loop.firstCycle);
  if (view == 4 || view == 5) DrawGrid(w);
}

void countDown(std::atomic<int32_t>& timer, int64_t ms) {
  // Clamps at zero: a timer of 30 with ms 45 becomes 0.
  if (timer <= 0) return;
  const int64_t left = timer - ms;
  timer = left > 0 ? static_cast<int32_t>(left) : 0;
}

void peakCountdown(Works& w, std::atomic<int32_t>& timer, std::atomic<int32_t>& step,
                   std::atomic<float>& hold, int64_t ms) {
  // The timer may drop below zero here, which ends the countdown on the next call.
  if (timer <= 0) return;
  timer = static_cast<int32_t>(timer - ms);
  // The hold drops once every PeakDecrementTime + 1 calls. With a PeakDecrementTime of 2, step
  // goes 0→1→2 and the third call lowers the hold by PeakDecrement, floored at 0.
  if (step < w.ui.PeakDecrementTime) {
    ++step;
  } else {
    float h = hold - static_cast<float>(w.ui.PeakDecrement.load());
    hold = h > 0.0f ? h : 0.0f;
    step = 0;
  }
}

// Composes and presents the recorded frame unless the screen shows it
// already: the same drawing on the same background, and no other present
// (the start-up countdown, a picture shown at once) since.
void presentWhenChanged(FrameBuffer* fb, DisplayLoop& loop) {
  if (loop.shownValid && fb->backChanges == loop.shownBackChanges &&
      fb->presents == loop.shownPresents && loop.frame == loop.shown)
    return;
  fbSetBack(fb);
  loop.frame.replay(fb);
  fbRealize(fb);
  // The swap keeps the presented drawing in shown; the stale list left in frame is cleared at the
  // start of the next cycle.
  std::swap(loop.frame, loop.shown);
  loop.shownValid = true;
  loop.shownBackChanges = fb->backChanges;
  loop.shownPresents = fb->presents;
}

}  // namespace

std::string StatusLineText(Works& w) {
  const std::string lan = w.sys.lanText.get();
  const std::string when = w.ui.dateTime.get();
  if (w.sys.updateAvailable != 0) return "SW UPDATE   " + lan + " " + when;
  // A network text starting with 'N', or with 'o' as its second character, is shown without the
  // date, as in "No Conn".
  if (lan[0] == 'N' || (lan.size() > 1 && lan[1] == 'o')) return lan;
  return lan + " " + when;
}

void DisplayCycle(Works& w, DisplayLoop& loop) {
  FrameBuffer* fb = w.proc.fbCtx;
  // When there is no framebuffer the lock stays empty and nothing is recorded, but the duties
  // still run.
  std::unique_lock<std::mutex> lock;
  if (fb != nullptr) {
    lock = std::unique_lock<std::mutex>(fb->lock);
    loop.frame.clear();
    fb->recording = &loop.frame;
  }
  fbSetBack(fb);
  fatalErrorLine(w);
  transmitView(w);
  if ((w.meas.stFlags4 & kSt4WakeUp) != 0) DisattivoScreenSave(w);
  ScreenSaverCheck(w);
  networkRefresh(w);
  followFrequency(w, loop);
  // While the saver is active, the screen, bar and meters are not drawn.
  if (w.ui.saverActive == 0) drawScreen(w, loop);
  if (w.remote.wsConnected != 0) {
    char status[kStatusTextLen];
    CreaBufferDiStato(w, status);
    sendWebSockStatusFrame(w, status, static_cast<int>(kStatusTextLen));
  }
  if (fb != nullptr) {
    fb->recording = nullptr;
    presentWhenChanged(fb, loop);
  }
  loop.firstCycle = false;
}

void DisplayCountdowns(Works& w, int64_t ms) {
  // A negative elapsed time counts as 0.
  if (ms < 0) ms = 0;
  countDown(w.errors.errLinkTimer, ms);
  MeterState& m = w.ui.meter;
  peakCountdown(w, m.peakTimerFwd, m.peakStepFwd, m.peakHoldFwd, ms);
  peakCountdown(w, m.peakTimerRight, m.peakStepRight, m.peakHoldRight, ms);
  if (w.thermal.EnableLOGTemp == 1 && w.meas.tempLogResetDone != 0) {
    w.ui.tempLogClock = w.ui.tempLogClock + static_cast<double>(ms);
    // Fires on 5000 ms of accumulated cycle time; with 40 ms cycles, that is every 125 cycles.
    if (w.ui.tempLogClock >= 5000.0) {
      LogTempFunction(w, 0);
      w.ui.tempLogClock = 0.0;
    }
  }
}

void timer(Works& w) {
  logInfo("Timer thread started");
  DisplayLoop loop;
  w.ui.lastActivity = monotonicMs();
  w.ui.meter.peakNeedleFwd = 0.0f;
  w.ui.meter.peakNeedleRight = 0.0f;
  while (w.proc.running != 0) {
    const int64_t start = monotonicMs();
    DisplayCycle(w, loop);
    // frameDelay is in microseconds: 40000 sleeps 40 ms.
    sleepMs(w.ui.frameDelay / 1000);
    // The elapsed time includes the drawing and the sleep, so the countdowns follow the monotonic
    // clock.
    DisplayCountdowns(w, monotonicMs() - start);
  }
  logInfo("Timer operations end\n");
}
