// Cursors of the band, filter and filter-file screens: written by the key
// dispatch and the edit operations it calls, read when those screens draw.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "amplink/telemetry_state.h"
#include "station/station_state.h"

struct PanelState {
  // 1 while the manual tune screen has been opened from the tuner menu.
  std::atomic<uint8_t> manualTuneActive{0};

  // Band table screen: selected row and field.
  std::atomic<int32_t> antennaRow{0};
  std::atomic<int32_t> antennaField{0};

  // Target bank and antenna of the save-tune screen, the banks of the copy
  // screen, the bank of the reset screen (MAXbank: every bank).
  std::atomic<int32_t> saveBank{0};
  std::atomic<int32_t> saveAntenna{0};
  std::atomic<int32_t> copyOrigin{0};
  std::atomic<int32_t> copyDest{0};
  std::atomic<int32_t> resetBank{0};

  // Filter screen: selected row, field (0 start, 1 stop, 2 enabled), step
  // index and the values being edited.
  std::atomic<int32_t> filterRow{0};
  std::atomic<int32_t> filterField{0};
  std::atomic<int32_t> filterStepIdx{0};
  std::atomic<uint32_t> filterLow{0};
  std::atomic<uint32_t> filterHigh{0};
  std::atomic<uint8_t> filterFlag{0};
  std::atomic<uint8_t> filterEditState{kFilterEditing};

  // Filter files found on the USB stick; written by the key dispatch, read
  // by the filter file page under usbFilesLock.
  std::mutex usbFilesLock;
  UsbFileEntry usbFiles[kUsbFilesMax] = {};
  std::atomic<int32_t> usbFileCount{0};
  std::atomic<int32_t> usbFileIdx{0};
  std::atomic<int32_t> usbFileState{kUsbNone};
  std::atomic<int32_t> usbListPos{0};
};

// The keys that change the bank or the antenna are locked ("Locked
// operation.") while the amplifier transmits or its protection has tripped,
// and while the board reports a wake-up event.
inline bool isPanelLocked(const Measurements& m) {
  return (m.stFlags2 & (kSt2Transmit | kSt2Alarm | kSt2AlarmLatch)) != 0 ||
         (m.stFlags4 & kSt4WakeUp) != 0;
}
