#include "ui/key_table_main.h"

#include "core/command_ring.h"
#include "core/works.h"
#include "input/power_off.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "settings/setup_file.h"
#include "station/band_apply.h"
#include "station/banks.h"
#include "tuner/tune_control.h"
#include "tuner/tune_memory.h"
#include "ui/labels.h"
#include "ui/screen_table.h"
#include "ui/work_image.h"

namespace {

// --- the steps the rows share ----------------------------------------------

// "Closes the status page first": a key that finds the status page open
// only closes it.
bool closedStatusPage(Works& w) {
  DrawingLock lock(w);
  return EscFromStatus(w) == 1;
}

// The bank, the antenna and the bands cannot change while the amplifier
// transmits, its protection has tripped or the board reports a wake-up:
// "Locked operation.".
bool refusedWhenLocked(Works& w) {
  if (!isPanelLocked(w.meas)) return false;
  w.ui.MessageFlags.fetch_or(kMsgLocked);
  return true;
}

// A running search owns the tune value and stores its result for the bank
// and antenna it started on: the keys that would change those under its
// feet are refused with "Locked operation.".
bool refusedDuringSearch(Works& w) {
  if (w.tuner.AutoTuneRun == 0) return false;
  w.ui.MessageFlags.fetch_or(kMsgLocked);
  return true;
}

// The RESET key that replaces VIEW (main screen) and MANUAL (tuner menu)
// while an error is listed: true when it started an error reset, and the
// key does nothing else.
bool errorResetTaken(Works& w) {
  if (GPIO_Errori(w) != 1) return false;
  w.tuner.TuneFine = 0;
  return true;
}

void queue(Works& w, int state) { IncPNTIn_CMDLinear(state, w); }

void saveToBank(Works& w) { SaveToBank(w, w.op.NumBanco, w.op.antennaIdx); }

void closeBandPage(Works& w) {
  w.ui.overlayFlags.fetch_and(~kOverlayBandTable);
  RestoreWorkImage(w);
}

int powerOff(Works& w) {
  w.ui.shutdownState = kShutdownRequested;
  return 0;
}

// --- screen 0: the main screen -----------------------------------------------

// Key 1 of the main screen first closes the page open over it.
bool closedPage(Works& w) {
  if (closedStatusPage(w)) return true;
  if ((w.ui.overlayFlags & kOverlayBandTable) == 0) return false;
  closeBandPage(w);
  return true;
}

int bankNext(Works& w) {
  if (closedPage(w)) return 0;
  if (refusedWhenLocked(w) || refusedDuringSearch(w)) return 0;
  trace("BANCO %x\n", unsigned{w.meas.stFlags2});
  ChangeBanco(w);
  return 0;
}

int bandPageOpen(Works& w) {
  if (closedPage(w)) return 0;
  w.ui.overlayFlags.fetch_or(kOverlayBandTable);
  LoadBackground(w, "statusB");
  LblMenuAntenna(w);
  return GoToScreen(w, kScreenBandTable);
}

int attenuatorNext(Works& w) {
  if (closedStatusPage(w)) return 0;
  w.op.attShown = static_cast<uint8_t>(w.op.attShown + 1);
  if (SetAtt(w)) saveToBank(w);
  return 0;
}

int antennaNext(Works& w) {
  if (closedStatusPage(w)) return 0;
  if ((w.input.serviceMode == 0 && refusedWhenLocked(w)) || refusedDuringSearch(w)) return 0;
  const int32_t a = w.op.antennaIdx;
  w.op.antennaIdx = a >= 0 && a < 2 ? a + 1 : 0;
  queue(w, kLinkAntenna);
  saveToBank(w);
  if (!isTunerBypassed(w.op)) GestioneLoadTuneVal(w);
  return 0;
}

int toTunerMenu(Works& w) {
  if (closedStatusPage(w)) return 0;
  return GoToScreen(w, kScreenTunerMenu);
}

int toSettings(Works& w) {
  if (closedStatusPage(w)) return 0;
  GoToScreen(w, kScreenSettings);
  RestoreWorkImage(w);  // the plain page under the list
  return 0;
}

// Views 1 to 5 in turn, each stored in the setup file.
int viewNext(Works& w) {
  // A worker's fatal error is reset by Retry or Cancel on its page.
  if (fatalErrorStands(w.proc)) {
    w.ui.fatalPageLeft = 0;
    return GoToScreen(w, kScreenErrors);
  }
  if (errorResetTaken(w)) return 0;
  const int32_t v = w.ui.ViewType + 1;
  w.ui.ViewType = v >= 1 && v <= 5 ? v : 1;
  w.ui.overlayFlags = 0;
  w.ui.meter.peakNeedleRight = 0.0f;
  RestoreWorkImage(w);
  writeSetup(w);
  logInfo("type to %d\n", w.ui.ViewType.load());
  return 0;
}

int statusPageOpen(Works& w) {
  w.ui.overlayFlags.fetch_or(kOverlayStatus);
  LoadBackground(w, "status");
  if (w.input.serviceMode != 0) {
    SetCaption(w, kScreenStatus, 2, 0, "SET stBy");
    SetCaption(w, kScreenStatus, 3, 0, "SET 5att");
    SetCaption(w, kScreenStatus, 4, 0, "SET 0att");
  }
  return GoToScreen(w, kScreenStatus);
}

// --- screen 3: the tuner menu ----------------------------------------------

int tunerBack(Works& w) {
  w.tuner.TuneFine = 0;
  w.ui.MessageFlags.fetch_and(~(kMsgBypassNotSaved | kMsgTuneNotEnabled | kMsgBypassActive));
  if (w.tuner.AutoTuneRun == 0) GoToScreen(w, kScreenMain);
  return 0;
}

// TUNE F and TUNE: a fine search around the present tune, or a complete
// one; the same key again ends the search. Not in bypass: "ByPass active.".
int tune(Works& w, bool fine) {
  trace(fine ? "xxxxx FINE AUTO TUNE_ByPass %x\n" : "xxxxx COMPLETE AUTO TUNE_ByPass %x\n",
        unsigned{w.op.TuneBypass});
  if (isTunerBypassed(w.op)) {
    w.ui.MessageFlags.fetch_or(kMsgBypassActive);
    return 0;
  }
  // The warnings of an earlier press no longer hold once the tuner is in
  // line ("ByPass active." stayed on screen through a whole search).
  w.ui.MessageFlags.fetch_and(~(kMsgBypassNotSaved | kMsgBypassActive));
  w.tuner.TuneFine = fine ? 1 : 0;
  GoTune(w);
  return 0;
}
int tuneFine(Works& w) { return tune(w, true); }
int tuneComplete(Works& w) { return tune(w, false); }

// ATU: the tuner into bypass, or back to the stored tune of the frequency.
int tunerBypass(Works& w) {
  if ((w.tuner.AutoTuneMode & 1) == 0) {
    w.ui.MessageFlags.fetch_or(kMsgTuneNotEnabled);
    return 0;
  }
  if (refusedDuringSearch(w)) return 0;
  w.tuner.TuneFine = 0;
  w.ui.MessageFlags.fetch_and(~(kMsgBypassNotSaved | kMsgTuneNotEnabled | kMsgBypassActive));
  trace("xxxxx TUNE_ByPass %x\n", unsigned{w.op.TuneBypass});
  if (!isTunerBypassed(w.op)) {
    w.op.TuneBypass = 1;
    queue(w, kLinkTuneBypass);
  } else {
    w.op.TuneBypass = 0;
    GestioneLoadTuneVal(w);
  }
  saveToBank(w);
  return 0;
}

// The steps MANUAL and its long press share after the error reset.
bool manualKeyTaken(Works& w) {
  if (errorResetTaken(w)) return true;
  w.tuner.TuneFine = 0;
  w.ui.MessageFlags.fetch_and(~kMsgBypassNotSaved);
  return false;
}

int manualTuneOpen(Works& w) {
  if (manualKeyTaken(w)) return 0;
  if ((w.tuner.AutoTuneMode & 1) == 0) {
    w.ui.MessageFlags.fetch_or(kMsgTuneNotEnabled);
    return 0;
  }
  if (refusedDuringSearch(w)) return 0;
  if (w.panel.manualTuneActive != 0) {
    w.panel.manualTuneActive = 0;
    return 0;
  }
  w.panel.manualTuneActive = 1;
  queue(w, kLinkTuneRead);
  GoToScreen(w, kScreenManualTune);
  ImpostaLblManuale(w);
  return 0;
}

// The whole configuration to the amplifier board again.
int machineReset(Works& w) {
  if (manualKeyTaken(w)) return 0;
  trace("-------------RESET MACCHINA \n");
  queue(w, kLinkProtOff);
  queue(w, kLinkClearProt);
  if (w.op.ModeWorkIdx != 0) queue(w, kLinkFrequency);
  for (int state : {kLinkThresholds, kLinkAmpOn, kLinkInputAntenna, kLinkAntenna, kLinkAttenuator})
    queue(w, state);
  return 0;
}

// --- screen 4: manual tune -----------------------------------------------------

void endTestCarrier(Works& w) {
  w.trx.TxTestFlags.fetch_and(static_cast<uint8_t>(~kTxTestCarrier));
  w.trx.TxTestFlags.fetch_or(kTxTestPending);
}

// BACK: ends the test carrier and offers to save the tune found by hand.
int toSaveTune(Works& w) {
  endTestCarrier(w);
  SetCaption(w, kScreenManualTune, 5, 0, "StartTX");
  w.panel.saveBank = w.op.NumBanco.load();
  w.panel.saveAntenna = w.op.antennaIdx.load();
  // MANUAL opens the screen again on its next press.
  w.panel.manualTuneActive = 0;
  return GoToScreen(w, kScreenSaveTune);
}

int tuneModeNext(Works& w) {
  if (w.tuner.AutoTuneRun == 0) TuneModeKey(w);
  return 0;
}

// The inductor and capacitor keys step once per event; held, they ask for
// the repeats.
template <bool Inductor, int Direction, int Repeat>
int tuneStep(Works& w) {
  if (Inductor)
    TuneInductorKey(w, Direction);
  else
    TuneCapacitorKey(w, Direction);
  return Repeat;
}

// STARTTX / StopTX: asks the transceiver link for a test carrier, or for its
// end. With the coax switched for receive and transmit the input antenna
// goes to 0 first.
int testCarrier(Works& w) {
  if ((w.trx.TxTestFlags & kTxTestCarrier) != 0) {
    w.trx.TxTestFlags.fetch_and(
        static_cast<uint8_t>(~(kTxTestAntennaQueued | kTxTestAntennaConfirmed)));
    endTestCarrier(w);
    SetCaption(w, kScreenManualTune, 5, 0, "StartTX");
    return 0;
  }
  if (w.meas.stFlags1 & kSt1CoaxRxTx) {
    w.op.AntennaIn = 0;
    queue(w, kLinkInputAntenna);
    w.trx.TxTestFlags.fetch_or(kTxTestAntennaQueued);
  }
  w.trx.TxTestFlags.fetch_or(kTxTestPending | kTxTestCarrier);
  SetCaption(w, kScreenManualTune, 5, 0, "StopTX");
  return 0;
}

// --- screen 5: the error page --------------------------------------------------

// The workers that report a fatal error: what Retry starts again and the
// setting Cancel switches off (none: Cancel starts the amplifier link again,
// which the controller cannot run without).
struct FatalSource {
  int32_t code;
  Service<void(Works&)> Services::*start;
  Flag SetupRecord::*enable;
};
const FatalSource kFatalSources[] = {
    {1, &Services::StartThreadLinear, nullptr},
    {2, &Services::StartThreadCATserial, &SetupRecord::EnableCatSerial},
    {3, &Services::StartThreadRIX, &SetupRecord::EnableRixLink},
    {5, &Services::StartRixReadFFT, &SetupRecord::EnableFFT},
};

const FatalSource* fatalSource(Works& w) {
  for (const FatalSource& s : kFatalSources)
    if (s.code == w.proc.fatalError) return &s;
  return nullptr;
}

// BACK leaves the page for the main screen, where the error stays listed
// and the sixth key ("RESET Error") opens the page again.
int errorBack(Works& w) {
  w.ui.fatalPageLeft = 1;
  return GoToScreen(w, kScreenMain);
}

int errorRetry(Works& w) {
  const FatalSource* s = fatalSource(w);
  if (s == nullptr) return 0;
  w.proc.fatalError = -1;
  (w.services.*(s->start))(w);
  return 0;
}

int errorCancel(Works& w) {
  const FatalSource* s = fatalSource(w);
  if (s == nullptr) return 0;
  if (s->enable == nullptr) {
    w.proc.fatalError = -1;
    (w.services.*(s->start))(w);
    return 0;
  }
  (*w.setup).*(s->enable) = '0';
  w.proc.fatalError = -1;
  return 0;
}

// --- screen 6: the band table page ------------------------------------------

int bandPageBack(Works& w) {
  closeBandPage(w);
  return GoToScreen(w, kScreenMain);
}
int interfaceNext(Works& w) {
  ChangeInterfaceBanco(w);
  return 0;
}
int bandRowUp(Works& w) {
  WrapCounter(w.panel.antennaRow, -1, w.station.tabAntennaNum);
  return 0;
}
int bandRowDown(Works& w) {
  WrapCounter(w.panel.antennaRow, 1, w.station.tabAntennaNum);
  return 0;
}
int toUtilities(Works& w) { return GoToScreen(w, kScreenUtilities); }
int bandEditOpen(Works& w) {
  w.panel.antennaField = 0;
  return GoToScreen(w, kScreenBandEdit);
}

// --- screen 14: the status page ------------------------------------------------

int statusBack(Works& w) {
  closedStatusPage(w);
  return GoToScreen(w, kScreenMain);
}

// The service settings of every band row (service mode only).
template <int Level>
int serviceBands(Works& w) {
  if (w.input.serviceMode != 0) SaveToBankDebug(w, w.op.NumBanco, Level);
  return 0;
}

}  // namespace

const ScreenKeys kMainScreenKeys[] = {
    {kScreenMain,
     {{bankNext, bandPageOpen},
      {attenuatorNext, nullptr},
      both(antennaNext),
      both(toTunerMenu),
      both(toSettings),
      {viewNext, statusPageOpen}}},
    {kScreenTunerMenu,
     {both(tunerBack),
      both(tuneFine),
      both(tuneComplete),
      both(tunerBypass),
      kNoKey,
      {manualTuneOpen, machineReset}}},
    {kScreenManualTune,
     {{toSaveTune, tuneModeNext},
      {tuneStep<true, -1, 0>, tuneStep<true, -1, 1>},
      {tuneStep<true, 1, 0>, tuneStep<true, 1, 1>},
      {tuneStep<false, -1, 0>, tuneStep<false, -1, 1>},
      {tuneStep<false, 1, 0>, tuneStep<false, 1, 1>},
      both(testCarrier)}},
    {kScreenErrors, {both(errorBack), kNoKey, kNoKey, kNoKey, both(errorRetry), both(errorCancel)}},
    {kScreenBandTable,
     {{bandPageBack, powerOff},
      both(interfaceNext),
      both(bandRowUp),
      both(bandRowDown),
      both(toUtilities),
      both(bandEditOpen)}},
    {kScreenStatus,
     {{statusBack, powerOff},
      kNoKey,
      both(serviceBands<4>),
      both(serviceBands<3>),
      both(serviceBands<0>),
      kNoKey}},
};
const int kMainScreenKeyCount = static_cast<int>(std::size(kMainScreenKeys));

const KeyRow* FindMainKey(int screen, int key) {
  return FindKeyRow(kMainScreenKeys, kMainScreenKeyCount, screen, key);
}

bool SetAtt(Works& w) {
  int sel = w.op.attShown;
  if (!isTransmitting(w.meas)) {
    if (sel >= 5) sel = 0;
  } else if (isAmpBypassed(w.op)) {
    // The board cannot leave bypass while it is keyed.
    AddErrore(w, kErrCmdNotAvailable);
    w.op.attShown = 4;
    return false;
  } else if (sel >= 4) {
    sel = 0;
  }
  w.op.attShown = static_cast<uint8_t>(sel);
  if (sel < 4) {
    w.op.attWanted = static_cast<uint8_t>(sel);
    queue(w, kLinkAttenuator);
    if (isAmpBypassed(w.op)) {
      trace("------------- 2 SET AB0!!\n");
      queue(w, kLinkAmpOn);
    }
  } else if (!isAmpBypassed(w.op)) {
    queue(w, kLinkAmpBypass);
  }
  return true;
}
