// Station configuration: the band table of the current memory bank, the
// receive filter table, the drive-power request and the edit state of the
// band and filter screens.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct Works;

constexpr int kBandRowsMax = 11;
constexpr int kFilterRows = 8;
// Banks 1..19 have numbered files; bank 0 and any bank above 19 share the
// unnumbered ones.
constexpr int kBankFiles = 20;
// bankLoaded when the frequency lies in no band; -1 asks for the band to be
// applied again.
constexpr int32_t kNoBandRow = 100;
constexpr int32_t kBandApplyAgain = -1;
constexpr int kUsbFilesMax = 16;
constexpr int kUsbNameMax = 51;

// Interface type of a bank: which transceiver link follows the frequency.
enum InterfaceType : int32_t { kIfGeneric = 0, kIfRix = 1, kIfFt817 = 2 };
inline constexpr const char* MODEwork[3] = {"Generic", "HVLRIX", " FT-817"};

// Labels of the main screen that the band handling changes.
enum StationLabel : int32_t { kLblAntennaAuto, kLblBypass, kLblAttenuator };

struct BandRow {
  char Band[8];
  int32_t FreqLow;
  int32_t FreqHigh;
  uint8_t AmpEnable;
  uint8_t Ant;
  uint8_t Atu;
  uint8_t Att;
  float PwrIn;
};

struct FilterRow {
  uint32_t start;
  uint32_t stop;
  uint8_t enabled;
};

struct UsbFileEntry {
  char name[kUsbNameMax + 1];
  int32_t pos;  // place of the entry in the folder listing
};

// Edit state of the filter screen.
enum FilterEditState : uint8_t {
  kFilterEditing = 0,
  kFilterSaved = 1,
  kFilterStartAboveStop = 2,
  kFilterSaveRefused = 3,
};

// Validation result of the USB filter file list.
enum UsbFileState : int32_t { kUsbNone = 0, kUsbFormatError = 1, kUsbAccepted = 2 };

// Bits of PowerCmdFlags: the drive-power request to the transceiver.
enum PowerCmdFlag : uint8_t {
  kPowerCmdPending = 0x01,  // PowerCmdWatts waits to be sent
  kPowerCmdSent = 0x02,     // the transceiver link sent it
};

inline constexpr uint32_t StepFilterVal[4] = {10000, 100000, 1000000, 10000000};
inline constexpr const char* StepLBLFilter[4] = {"10kHz", "100kHz", "1MHz", "10MHz"};

struct StationState {
  // The band table of bank NumBanco. The key dispatch edits it while the
  // display loop applies it: every access goes through tabAntennaLock,
  // never held while calling out of this subsystem.
  std::mutex tabAntennaLock;
  BandRow tabAntenna[kBandRowsMax] = {};
  std::atomic<int32_t> tabAntennaNum{0};

  // Drive power for the transceiver in mW (multiple of 100); the flags
  // (PowerCmdFlag) ask the transceiver data link to send it.
  std::atomic<int32_t> PowerCmdWatts{0};
  std::atomic<uint8_t> PowerCmdFlags{0};

  // Receive filters, row i serving relay i + 1.
  std::mutex tabFiltriLock;
  FilterRow tabFiltri[kFilterRows] = {};
};
