/*
 * Carries out the settings menu's service actions on the shared Works record. The update actions
 * first call ServiceRefused, which sets the locked message while the board transmits or reports a
 * wake-up. Commands for the front-panel controller go into a mailbox field that the GPIO thread
 * reads on its next pass, so a second command written before that pass replaces the first. Use
 * mode takes two steps: RemoteProbe sets or clears remoteMode, then ApplyUseMode starts or stops
 * the remote threads to match. The resets rebuild the setup record, keep or renew the pass phrase
 * under its lock, and reload the banks.
 */
#include "ui/menu_service.h"

#include <mutex>
#include <string>

#include "amplink/command_link.h"
#include "core/command_ring.h"
#include "core/works.h"
#include "links/remote_probe.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "settings/setup_file.h"
#include "station/banks.h"
#include "station/filter_table.h"
#include "system/service.h"
#include "system/update.h"
#include "ui/pass_phrase.h"
#include "ui/work_image.h"

namespace {

// Front-panel controller commands.
constexpr uint8_t kTinyRemoteUse = 0x95;
constexpr uint8_t kTinyLocalUse = 0xA5;
constexpr uint8_t kTinyPowerOff = 0x85;

// The reset of the board and the reboot leave the controller this long to
// send "MR1;" and show "Shut Down...".
constexpr int kRebootDelayMs = 5000;

// Sends a command to the front-panel controller ahead of its polling. The
// menu runs on the GPIO thread, which serves the mailbox itself: it leaves
// the byte for the thread's next pass instead of waiting for it.
void tellFrontPanel(Works& w, uint8_t code) { w.input.tempflag_processextREMLOCOFF = code; }

}  // namespace

// When neither condition holds, it returns false and leaves MessageFlags unchanged.
bool ServiceRefused(Works& w) {
  if (!isTransmitting(w.meas) && (w.meas.stFlags4 & kSt4WakeUp) == 0) return false;
  w.ui.MessageFlags |= kMsgLocked;
  return true;
}

// Closing clears the overlay bit and restores the saved work image. Opening draws the statusB
// background; the file page also lists the USB folder and logs a nonzero result.
void OpenFilterPage(Works& w, int overlayBit, bool open) {
  if (!open) {
    w.ui.overlayFlags &= ~overlayBit;
    RestoreWorkImage(w);
    return;
  }
  w.ui.overlayFlags |= overlayBit;
  LoadBackground(w, "statusB");
  if (overlayBit == kOverlayFilterFile && ListFile_Filter(w) != 0)
    logError("USB folder %s cannot be read", kUsbFolder);
}

// Leaving remote use needs no checks. When EnableFFT is not '0', remote use is set without checks
// and RemoteBlocked is left as it was. Otherwise every failed condition adds its own error,
// several may be added at once, and RemoteBlocked is set.
void RemoteProbe(Works& w) {
  if (w.remote.remoteMode == 1) {
    w.remote.remoteMode = 0;
    return;
  }
  if (w.setup->EnableFFT != '0') {
    w.remote.remoteMode = 1;
    return;
  }
  int settings = Find_Remote_Settings(w);
  int audio = Get_AudioRIX(w);
  char rix = w.setup->EnableRixLink;
  trace("j=%d i=%d enaser=%c\n", audio, settings, rix);
  if (settings == 0 && rix == '1' && audio != 0) {
    w.remote.remoteMode = 1;
    w.remote.RemoteBlocked = 0;
    trace("Remote GO!\n");
    return;
  }
  w.remote.RemoteBlocked = 1;
  if (settings == 1) AddErrore(w, kErrRemoteUsb);
  if (settings == 2) AddErrore(w, kErrRemoteCat);
  if (settings == 3) AddErrore(w, kErrAudioRead);
  if (audio == 0) AddErrore(w, kErrAudioMissing);
  if (rix != '1') AddErrore(w, kErrRixMode);
  trace("Remote ERROR!\n");
}

void ApplyUseMode(Works& w) {
  const Services& t = w.services;
  if (w.remote.remoteMode == 1) {
    // WebSocket is set to '1' before the socket thread starts, so later entries into remote use do
    // not start that thread again.
    if (w.setup->WebSocket == '0') {
      w.setup->WebSocket = '1';
      t.StartThreadSoket(w);
    }
    t.StartThreadCommRemote(w);
    tellFrontPanel(w, kTinyRemoteUse);
  } else {
    t.ExitThreadRemote(w);
    tellFrontPanel(w, kTinyLocalUse);
  }
}

void StartRemoteService(Works& w) {
  if ((w.sys.updFlags & kUpdRemoteService) == 0) return;
  RemoteConnection(w);
  trace("Start REMOTE SRV\n");
}

void SoftwareUpdateRequest(Works& w) {
  if (ServiceRefused(w)) return;
  // When disarmed, the software-update message is cleared, so its line leaves the menu page.
  if ((w.sys.updFlags & kUpdSoftwareArmed) == 0) {
    w.ui.MessageFlags &= ~kMsgSoftwareUpdate;
    return;
  }
  w.ui.MessageFlags |= kMsgSoftwareUpdate;
  RunUpdateRequest(w);
}

void FirmwareUpdate(Works& w) {
  if (ServiceRefused(w)) return;
  if ((w.sys.updFlags & kUpdFirmwareArmed) == 0) {
    // Disarming clears the started flag, which brings back the message line and the information
    // bar in DrawParameters.
    w.sys.updFlags &= static_cast<uint8_t>(~kUpdFirmwareStarted);
    return;
  }
  // The board reset is queued before the started flag is set and the main screen is restored.
  IncPNTIn_CMDLinear(kLinkBoardReset, w);
  w.sys.updFlags |= kUpdFirmwareStarted;
  w.ui.currentScreen = kScreenMain;
  RestoreWorkImage(w);
  trace("Start AGGFW\n");
}

void PowerOffHardware(Works& w) { tellFrontPanel(w, kTinyPowerOff); }

void InitVar_Default(Works& w) {
  DeleteAllBankFiles(w);
  std::string fresh;
  // The new phrase is made before the lock is taken, so the random read never runs under
  // PassphraseLock.
  bool made = MakePassphrase(fresh);
  {
    // initSetup starts from InitGlobalVar: every default of the record.
    std::lock_guard<std::mutex> lock(w.remote.PassphraseLock);
    // Copied before initSetup, which overwrites the record; this copy is the fallback when no new
    // phrase could be made.
    std::string kept = w.remote.Passphrase;
    initSetup(w);
    // Shown on the menu at the panel, never written to a log.
    copyText(w.remote.Passphrase, made ? fresh.c_str() : kept.c_str());
  }
  if (!made) logError("factory default: the remote pass phrase is kept");
  writeSetup(w);
  {
    std::lock_guard<std::mutex> lock(w.remote.PassphraseLock);
    // Reading back under the lock lets the live settings match what was just written.
    readSetup(w);
  }
  VerifyTemperature(w);
  for (int code : {kErrTemp1Recovered, kErrTemp1Alarm, kErrTemp2Recovered, kErrTemp2Alarm,
                   kErrTemp1Warning, kErrTemp2Warning})
    DeleteErrore(w, code);
  InitMicroCmd(w);
  LoadAllBankTable(w, w.op.NumBanco);
  w.op.bankLoaded = kBandApplyAgain;
  w.tuner.TuneRixFlags &= static_cast<uint8_t>(~kRixTuneRequested);
}

// Blocks the calling thread for kRebootDelayMs before the reboot. Shutdown state 3 shows "Shut
// Down..." during that wait.
void CompleteReset(Works& w) {
  InitCompleteVar(w);
  InitVar_Default(w);
  trace("Init Clompete file setup + Var!\n");
  IncPNTIn_CMDLinear(kLinkBoardReset, w);
  w.ui.shutdownState = 3;
  sleepMs(kRebootDelayMs);
  runShell("/sbin/reboot");
}
