// Display and user-interface settings and state.
#pragma once

#include <atomic>
#include <cstdint>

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

struct UiState {
  std::atomic<int32_t> currentScreen{0};  // ScreenNo
  std::atomic<int32_t> overlayFlags{0};   // OverlayFlag
  std::atomic<int32_t> MessageFlags{0};   // MessageFlag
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
  // Picture drawn by getPng; written and read by the drawing threads.
  char imageName[32] = {};
};
