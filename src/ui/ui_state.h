// Display and user-interface settings and state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/front_panel.h"
#include "core/shared_text.h"

struct Works;

// Screen numbers: what the six buttons do and show.
enum ScreenNo : int32_t {
  kScreenMain = 0,
  kScreenSettings = 1,   // settings list
  kScreenValueEdit = 2,  // settings value edit
  kScreenTunerMenu = 3,
  kScreenManualTune = 4,  // the tuner screen: L, C and mode keys
  kScreenErrors = 5,
  kScreenBandTable = 6,  // bank memory page
  kScreenBandEdit = 7,   // band table parameter edit
  kScreenSaveTune = 8,
  kScreenUtilities = 9,
  kScreenCopyBank = 10,
  kScreenResetBank = 11,
  kScreenFilterList = 12,  // filter table row selection
  kScreenFilterEdit = 13,
  kScreenStatus = 14,
  kScreenFilterFile = 15,  // filter file load
  kScreenConfirm = 16,
};

// Bits of overlayFlags: the pages drawn over the main screen.
enum OverlayFlag : int32_t {
  kOverlayStatus = 0x01,
  kOverlayBandTable = 0x02,
  kOverlayFilterTable = 0x04,
  kOverlayFilterFile = 0x08,
};

// Bits of MessageFlags: the message line of the main screen.
enum MessageFlag : int32_t {
  kMsgSecondFunction = 0x01,    // "Entering second function..."
  kMsgBypassNotSaved = 0x02,    // "ATU ByPass not saved!"
  kMsgRemoteNotStarted = 0x04,  // "Set to Local Mode: Remote not started. Verify connections."
  kMsgSoftwareUpdate = 0x08,    // a software update runs
  kMsgLocked = 0x10,            // "Locked operation."
  kMsgTuneNotEnabled = 0x20,    // "TUNE not Enabled."
  kMsgBypassActive = 0x40,      // "ByPass active."
  kMsgTuneWaitDrive = 0x80,     // "Waiting for Tune...": the search waits for drive
};

// One screen of the button bar: two caption lines per button and the
// long-press marks (bit 0 button 1 ... bit 5 button 6). What each key does
// is the key dispatch's table, indexed by the same screen number.
constexpr int kScreenRecords = 20;
constexpr int kScreensUsed = 17;
constexpr int kCaptionChars = 12;
struct ScreenRecord {
  char label[kButtons][2][kCaptionChars] = {};
  uint8_t longPress = 0;
};

// The spectrum view's division count, span and trace columns, set by the
// view switch (16 divisions over 160000 Hz and 854 columns, or 8 over
// 80000 Hz and 427).
struct SpectrumView {
  std::atomic<int32_t> divX{16};
  std::atomic<int32_t> divY{10};
  std::atomic<int32_t> xRangeStart{0};
  std::atomic<int32_t> xRangeEnd{854};
  std::atomic<int32_t> spectrumSpan{160000};
};

// The needle meters of the main screen: angles in radians, peak-hold
// values in meter units, hold countdowns in milliseconds of the monotonic
// clock and the cycles since the last stepwise decrease.
struct MeterState {
  std::atomic<float> needleFwd{0.0f};
  std::atomic<float> needleRight{0.0f};
  std::atomic<float> peakNeedleFwd{0.0f};
  // The key dispatch sets it to 0.0 when it changes the view: the right
  // hold then starts again from the live value.
  std::atomic<float> peakNeedleRight{0.0f};
  std::atomic<float> peakHoldFwd{0.0f};
  std::atomic<float> peakHoldRight{0.0f};
  std::atomic<int32_t> peakTimerFwd{0};
  std::atomic<int32_t> peakTimerRight{0};
  std::atomic<int32_t> peakStepFwd{0};
  std::atomic<int32_t> peakStepRight{0};
};

struct UiState {
  std::atomic<int32_t> currentScreen{0};  // ScreenNo
  std::atomic<int32_t> overlayFlags{0};   // OverlayFlag
  std::atomic<int32_t> MessageFlags{0};   // MessageFlag
  // 1 once the operator has left the fatal error page with BACK: it does not
  // come back by itself until Retry or Cancel has cleared the error.
  std::atomic<uint8_t> fatalPageLeft{0};
  // Microseconds between frames.
  std::atomic<int32_t> frameDelay{0};
  std::atomic<int32_t> shutdownState{0};
  std::atomic<uint8_t> ViewTimeStr{0};
  std::atomic<uint8_t> ViewTemp{0};
  std::atomic<uint8_t> PowerUnits{0};
  std::atomic<int32_t> ViewType{0};
  std::atomic<int32_t> ViewTX{0};
  std::atomic<int32_t> SaveScreenIdx{0};
  std::atomic<uint8_t> EnablePwrPeak{0};
  std::atomic<double> OffsetPlot{0.0};
  std::atomic<int32_t> RefLevelPlot{0};
  std::atomic<int32_t> RefPosPlot{0};
  std::atomic<int32_t> PointDivPlot{0};
  std::atomic<int32_t> Divide{0};
  // 0 off; 1 or 2 when switched on.
  std::atomic<uint8_t> EnableDebug{0};
  // Peak meter: averaging factor, decrement per step, step time, hold time (ms).
  std::atomic<int32_t> fattoremedia{2};
  std::atomic<double> PeakDecrement{1.0};
  std::atomic<int32_t> PeakDecrementTime{1};
  std::atomic<int32_t> TimerPeakSec{3000};
  // Long-press time of the front-panel buttons, seconds.
  std::atomic<double> TIME_LONG_PRESS{0.5};
  // Full-scale values of the needle meters.
  std::atomic<int32_t> number_ofStep_meter_FWD{60};
  std::atomic<int32_t> number_ofStep_meter_REFL{60};
  std::atomic<int32_t> number_ofStep_meter_SWR{60};
  std::atomic<int32_t> number_ofStep_meter_PW{60};
  // Picture drawn by getPng; written and read under the drawing lock
  // (FrameBuffer::lock).
  char imageName[32] = {};

  // The screens' captions; the label operations of every thread write them
  // and the button bar reads them under captionLock.
  std::mutex captionLock;
  ScreenRecord Kelomenu[kScreenRecords];
  // The entry selected on screen 1 is a heading (button 6 blank). The
  // catalogue has none today.
  std::atomic<uint8_t> entryIsHeading{0};

  // The display loop: 1 asks the next cycle to load the view's background.
  std::atomic<uint8_t> reloadImage{0};
  // View saved while the transmit view is shown; -1 when none is saved.
  std::atomic<int32_t> viewBeforeTX{-1};
  // "%Y-%m-%d %H:%M:%S" of the wall clock, refreshed once a second.
  SharedText<80> dateTime;
  std::atomic<int64_t> dateTimeSecond{-1};  // the second dateTime shows
  // The wall clock dateTime reads; null for the system's (tests fix it).
  std::atomic<int64_t (*)()> wallClock{nullptr};
  // Monotonic milliseconds of the last key press or wake-up.
  std::atomic<int64_t> lastActivity{0};
  std::atomic<uint8_t> saverActive{0};
  // Milliseconds counted towards the next temperature log record.
  std::atomic<double> tempLogClock{0.0};
  MeterState meter;
  SpectrumView spectrum;
};
