// Applying the band row of the operating frequency, and recording the
// present settings into it.
#include "station/band_apply.h"

#include <cmath>

#include "core/works.h"
#include "platform/platform.h"
#include "station/band_table.h"
#include "station/station_calls.h"
#include "tuner/tune_memory.h"

namespace {

// Attenuator selection 4 is the stand-by position: amplifier bypassed.
constexpr uint8_t kAttStandby = 4;

// Returns the first row, in table order, whose inclusive limits hold the frequency; rows at or
// past tabAntennaNum are not searched. The row is copied out under the lock, so the apply steps
// work on the copy without holding the lock. For example, 7100000 falls in the default 40m row,
// 7000000 to 7300000.
bool findRow(Works& w, int32_t frequency, int& idx, BandRow& row) {
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  int n = w.station.tabAntennaNum;
  for (int i = 0; i < n && i < kBandRowsMax; ++i) {
    const BandRow& r = w.station.tabAntenna[i];
    if (r.FreqLow <= frequency && frequency <= r.FreqHigh) {
      idx = i;
      row = r;
      return true;
    }
  }
  return false;
}

void applyAntenna(Works& w, const BandRow& row) {
  // Ant is 1-based and 0 means the row leaves the antenna alone, while antennaIdx is 0-based. So
  // Ant 2 matches antennaIdx 1 and sends nothing.
  if (row.Ant == 0 || row.Ant == w.op.antennaIdx + 1) return;
  w.op.antennaIdx = row.Ant - 1;
  if (w.ui.currentScreen == kScreenMain)
    station::labelChanged(w, kLblAntennaAuto, strprintf("Auto %d", row.Ant).c_str());
  station::queueCommand(w, kLinkAntenna);
}

void applyTuner(Works& w, const BandRow& row) {
  // Atu 1 sends only the tuner-bypass command; any other value hands over to GestioneLoadTuneVal.
  if (row.Atu == 1) {
    station::queueCommand(w, kLinkTuneBypassOnly);
  } else {
    GestioneLoadTuneVal(w);
  }
}

void applyDrivePower(Works& w, const BandRow& row) {
  int32_t p = DrivePowerMilliwatts(row.PwrIn);
  trace("ANTENNA TAB :  %i  %i\n", p, w.station.PowerCmdWatts.load());
  // A PwrIn of 0, or anything under 0.1 (which truncates to 0 mW), leaves the commanded power as
  // it was. For example, PwrIn 2.37 gives 2300.
  if (p <= 0) return;
  w.station.PowerCmdWatts = p;
  // fetch_or keeps any other bits already set in PowerCmdFlags.
  w.station.PowerCmdFlags.fetch_or(kPowerCmdPending);
  trace("GO ANTENNA TAB :  %i  %i\n", p, w.station.PowerCmdWatts.load());
}

void applyAmplifier(Works& w, const BandRow& row, int idx) {
  if (row.AmpEnable != 0) {
    if (isAmpBypassed(w.op)) {
      station::labelChanged(w, kLblBypass, "Off");
      station::queueCommand(w, kLinkAmpOn);
    }
    trace("---------------  ANTENNA AUTOMATICA: %i (set %i), %i (%i)\n", w.op.attWanted.load(),
          w.op.attActual.load(), row.Att, idx);
    // attShown takes the row's attenuator every time, but a command goes out only when attWanted
    // changes.
    w.op.attShown = row.Att;
    if (w.op.attWanted != row.Att) {
      w.op.attWanted = row.Att;
      station::queueCommand(w, kLinkAttenuator);
    }
  } else if (!isAmpBypassed(w.op)) {
    station::queueCommand(w, kLinkAmpBypass);
    station::labelChanged(w, kLblBypass, "On");
  }
}

}  // namespace

void GestioneAntennaAutomatica(Works& w) {
  // Cleared first, so a frequency outside every band leaves bankLoaded at kNoBandRow and nothing
  // is applied.
  w.op.bankLoaded = kNoBandRow;
  int idx = -1;
  BandRow row{};
  if (!findRow(w, w.op.Frequency, idx, row)) return;
  w.op.bankLoaded = idx;
  applyAntenna(w, row);
  applyTuner(w, row);
  applyDrivePower(w, row);
  applyAmplifier(w, row, idx);
  station::labelChanged(w, kLblAttenuator, nullptr);
}

void SaveToBank(Works& w, int bank, int antenna) {
  {
    std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
    int n = w.station.tabAntennaNum;
    int32_t f = w.op.Frequency;
    for (int i = 0; i < n && i < kBandRowsMax; ++i) {
      BandRow& r = w.station.tabAntenna[i];
      // Only the first row holding the frequency is changed. When no row holds it, the table stays
      // as it was but the file is still written.
      if (r.FreqLow <= f && f <= r.FreqHigh) {
        r.Ant = static_cast<uint8_t>(antenna + 1);
        r.Atu = w.op.TuneBypass;
        r.Att = w.op.attWanted;
        // The amplifier counts as on only while the shown attenuator is below the stand-by
        // position 4.
        r.AmpEnable = w.op.attShown < kAttStandby ? 1 : 0;
        break;
      }
    }
  }
  SaveTabConfig(w, bank);
}

void SaveToBankDebug(Works& w, int bank, int level) {
  // Levels 0 to 3 turn the amplifier on with that attenuator step in every row; any other level
  // turns it off with attenuator 0.
  bool operate = level >= 0 && level <= 3;
  {
    std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
    // All kBandRowsMax rows are set, whatever tabAntennaNum holds.
    for (BandRow& r : w.station.tabAntenna) {
      r.Ant = 1;
      r.Atu = 1;
      r.Att = operate ? static_cast<uint8_t>(level) : 0;
      r.AmpEnable = operate ? 1 : 0;
    }
  }
  SaveTabConfig(w, bank);
  // The attenuator and antenna commands go out only when the value changes, while the tuner-bypass
  // command is always queued.
  if (w.op.attWanted != 0) {
    w.op.attWanted = 0;
    station::queueCommand(w, kLinkAttenuator);
  }
  if (w.op.antennaIdx != 0) {
    w.op.antennaIdx = 0;
    station::queueCommand(w, kLinkAntenna);
  }
  station::queueCommand(w, kLinkTuneBypass);
  trace("---------------OK SAVE BANK DEBUG!!!\n");
}

void ModifytabAntenna(Works& w, int down) {
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  int row = w.panel.antennaRow;
  // A selected row outside the table is ignored; the lock is held through the whole edit.
  if (row < 0 || row >= w.station.tabAntennaNum || row >= kBandRowsMax) return;
  BandRow& r = w.station.tabAntenna[row];
  int step = down != 0 ? -1 : 1;
  switch (w.panel.antennaField.load()) {
    case 0: {
      // Whole tenths: repeated float steps would drift off the 0.1 grid.
      float p = std::round(r.PwrIn * 10.0f + static_cast<float>(step)) / 10.0f;
      r.PwrIn = p < 0.0f ? 0.0f : (p > 5.0f ? 5.0f : p);
      break;
    }
    case 1: {
      int att = r.Att + step;
      // A step past either end lands on 0: 3 up gives 0, and 0 down gives -1, which also becomes
      // 0.
      r.Att = att < 0 || att > 3 ? 0 : static_cast<uint8_t>(att);
      break;
    }
    case 2:
      r.AmpEnable = r.AmpEnable != 0 ? 0 : 1;
      break;
    case 3: {
      int ant = r.Ant + step;
      // Cycles through 1, 2, 3: 3 up gives 1 and 1 down gives 3; a stored 0 goes to 1 when stepped
      // up and to 3 when stepped down.
      r.Ant = ant <= 0 ? 3 : (ant > 3 ? 1 : static_cast<uint8_t>(ant));
      break;
    }
    case 4:
      r.Atu = r.Atu != 0 ? 0 : 1;
      break;
    default:
      break;
  }
}
