/*
 * Writes the default values into the shared record, at two moments. InitGlobalVar runs at
 * start-up: it sets the process to running, marks the board's identity unknown and fills the
 * operating point, link, thresholds, display, tuner and remote groups. InitCompleteVar is the
 * factory reset: it rewrites the setup record's flags and device names and the user settings, but
 * leaves the process state and the link alone. The three helpers in the anonymous namespace are
 * called by both, so start-up and reset always agree on the peak meter, the temperature limits and
 * the remote audio format.
 */
#include "core/works.h"

#include "core/defaults.h"

namespace {
// The peak meter and the long-press time.
void resetPeakAndPress(Works& w) {
  // The constants are kept in tenths and divided by 10.0 here; for example, 15 tenths would become
  // 1.5.
  w.ui.TIME_LONG_PRESS = kDefaultLongPressTenths / 10.0;
  w.ui.fattoremedia = kDefaultPeakMedia;
  w.ui.PeakDecrement = kDefaultPeakDecrementTenths / 10.0;
  w.ui.PeakDecrementTime = kDefaultPeakDecrementTime;
  w.ui.TimerPeakSec = kDefaultPeakTime;
}

// The heat-sink temperature limits and their hysteresis.
void resetTemperatureLimits(Works& w) {
  w.thermal.MaxTemperature = kDefaultMaxTemperature;
  w.thermal.MaxTemperature2 = kDefaultMaxTemperature2;
  w.thermal.MaxTempAllowed = kDefaultMaxTempAllowed;
  w.thermal.MaxTempAllowed2 = kDefaultMaxTempAllowed2;
  w.thermal.Isteresi1 = kDefaultIsteresi1;
  w.thermal.Isteresi2 = kDefaultIsteresi2;
}

// The remote server's port and the audio format and compression.
void resetRemoteAudio(Works& w) {
  // After this call, InitGlobalVar sets AudioBuffers to 20, while InitCompleteVar takes
  // kDefaultAudioBuffers.
  w.remote.TcpPort = kDefaultTcpPort;
  w.remote.sampleRate = kDefaultSampleRate;
  w.remote.sampleFormat = kDefaultSampleFormat;
  w.remote.captureFrames = kDefaultAudioFrames;
  w.remote.playbackFrames = kDefaultAudioFrames;
  w.remote.decCompress = kDefaultAudioCompress;
}
}  // namespace

void InitGlobalVar(Works& w) {
  // Every thread loop runs only while this is non-zero, so it has to be 1 before any thread is
  // started.
  w.proc.running = 1;
  w.proc.fatalError = 0;
  w.proc.loadDone = 0;
  copyText(w.proc.version, kVersionText);

  // Board identity: unknown until the board answers.
  w.board.boardRegion = 255;
  w.board.boardPowerClass = 255;
  w.board.CMmult = 1.0;

  // Operating point.
  w.op.Frequency = 14070000;
  w.op.FrequencyPrev = 14070000;
  w.op.antennaIdx = 0;
  w.op.AntennaIn = 0;
  w.op.attWanted = 0;
  w.op.attActual = 0;
  w.op.attShown = 0;
  // The amplifier counts as bypassed until the board reports that it is not.
  w.op.ampBypass = 1;
  w.op.TuneBypass = 0;
  w.tuner.TuneVal = 0;
  w.tuner.TuneC = 0;
  w.tuner.TuneL = 0;
  w.tuner.TuneMode = 0;
  w.tuner.SemaforoTuneval = 0;
  w.tuner.AutoTuneRun = 0;
  w.tuner.TuneState = 0;
  w.tuner.TuneFine = 0;
  w.tuner.TuneRixFlags = 0;
  w.op.ModeWorkIdx = -1;
  w.op.MAXbank = kDefaultMAXbank;

  // Amplifier link.
  w.link.cmdPending = 0;
  w.link.ErrResetPhase = kErrResetIdle;
  w.link.retryTotal = 0;
  w.link.retryCount = 0;
  w.link.retryFailures = 0;
  w.proc.tinyCmd = 0;

  // Thresholds.
  for (size_t i = 0; i < kDefaultTuneThreshold.size(); ++i)
    w.thresh.TuneThreshold[i] = kDefaultTuneThreshold[i];
  w.thresh.TSrow = kTSrowNone;
  w.thresh.PSpar1 = kDefaultPSpar1;
  w.thresh.PSpar2 = kDefaultPSpar2;
  w.thresh.GMpar1 = kDefaultGMpar1;
  w.thresh.GMpar2 = kDefaultGMpar2;

  // Calibration: no rows until the table is read.
  w.cal.calRows = 0;

  // Temperatures and fans.
  resetTemperatureLimits(w);
  w.thermal.TempMode = 0;
  w.thermal.FANmode = 0;
  w.thermal.CPUTempVentola = kDefaultCPUTempVentola;
  w.thermal.CPUPercVentola = kDefaultCPUPercVentola;

  // Display.
  w.ui.frameDelay = 40000;
  // The display loop's first cycle loads the view's picture.
  w.ui.reloadImage = 1;
  w.ui.viewBeforeTX = -1;
  w.ui.ViewTimeStr = 0;
  w.ui.ViewTemp = 0;
  w.ui.PowerUnits = 0;
  w.ui.ViewType = 1;
  w.ui.ViewTX = 0;
  w.ui.EnablePwrPeak = 0;
  w.ui.RefLevelPlot = 0;
  w.ui.RefPosPlot = kDefaultRefPosPlot;
  w.ui.PointDivPlot = kDefaultPointDivPlot;
  w.ui.Divide = kDefaultDivide;
  w.ui.EnableDebug = 0;

  // Tuner.
  w.tuner.AutoTuneMode = 0;
  w.tuner.FreqPeriodTime = kDefaultFreqPeriodTime;

  // Remote.
  resetRemoteAudio(w);
  w.remote.AudioBuffers = 20;
  w.remote.RemoteBlocked = 0;
  w.remote.remoteMode = 0;

  // Network settings: the screen edits the last byte first.
  w.sys.CntIP = 3;
  w.sys.CntNetMask = 3;
  w.sys.CntGateway = 3;
  w.sys.CntDNS = 3;
  // Errors: a link time-out is raised again at once.
  w.errors.errLinkTimer = 0;

  // Setup fields are characters, '0' or '1', and are written through the setup pointer like every
  // other setup field.
  w.setup->AutoTuneTipo = '0';
  w.ui.number_ofStep_meter_FWD = 60;
  w.ui.number_ofStep_meter_REFL = 60;
  w.ui.number_ofStep_meter_SWR = 60;
  w.ui.number_ofStep_meter_PW = 60;
  resetPeakAndPress(w);
}

// Leaves running, fatalError, the frequency, the antenna and the attenuator untouched; of the
// operating point, only NumBanco and MAXbank are reset.
void InitCompleteVar(Works& w) {
  SetupRecord& s = *w.setup;
  // These ten setup flags are switched off.
  for (Flag* f : {&s.EnableKeyb, &s.EnableSpi, &s.EnableTouch, &s.DelayedTouch, &s.EnableRead,
                  &s.EnableWrite, &s.EnableCAT, &s.WebSocket, &s.EnableFFT, &s.EnableFFTlevel})
    *f = '0';
  // These four setup flags are switched on.
  for (Flag* f : {&s.EnableLinear, &s.EnableTime, &s.EnableGPIO, &s.Enable1600}) *f = '1';
  // copyText cuts each default name to the capacity of its field minus one.
  copyText(s.AudioIn, kDefaultAudioIn);
  copyText(s.AudioOut, kDefaultAudioOut);
  copyText(s.CatPort, kDefaultCatPort);
  copyText(s.SerPort, kDefaultSerPort);
  copyText(s.LinPort, kDefaultLinPort);
  copyText(s.CatSerialPort, kDefaultCatSerialPort);

  copyText(w.remote.serverAddr, kDefaultServer);
  resetRemoteAudio(w);
  w.remote.AudioBuffers = kDefaultAudioBuffers;
  w.remote.bufferingRatio = 100;

  w.ui.EnablePwrPeak = 0;
  w.thermal.TempMode = 0;
  w.ui.ViewTimeStr = 0;
  w.ui.ViewTemp = 0;
  w.ui.PowerUnits = 0;
  // ViewType is 0 after a factory reset but 1 after start-up.
  w.ui.ViewType = 0;
  w.ui.ViewTX = 0;

  w.tuner.FreqSensIn = 1;
  w.tuner.FreqPeriodTime = kDefaultFreqPeriodTime;
  w.tuner.AttenuatorTune = 3;
  w.tuner.SWRescAutoTune = 0.0f;
  w.tuner.AutoTuneMaxCicli = 0;
  w.tuner.AutoTuneMode = 1;
  w.ui.SaveScreenIdx = 4;
  w.ui.Divide = kDefaultDivide;

  resetTemperatureLimits(w);

  w.thresh.PSpar1 = kDefaultPSpar1;
  w.thresh.PSpar2 = kDefaultPSpar2;
  w.thresh.PSpar3 = 80;
  w.thresh.PSpar4 = 50;
  w.thresh.GMpar1 = kDefaultGMpar1;
  w.thresh.GMpar2 = kDefaultGMpar2;

  w.ui.OffsetPlot = 0.0;
  w.ui.RefLevelPlot = 0;
  w.ui.RefPosPlot = kDefaultRefPosPlot;
  w.ui.PointDivPlot = kDefaultPointDivPlot;

  w.tuner.TUNEenabled = 0;
  w.op.NumBanco = 0;
  w.op.MAXbank = kDefaultMAXbank;
  w.ui.EnableDebug = 0;
  w.thermal.EnableLOGTemp = 0;
  w.thermal.FANmode = 0;
  w.thermal.CPUPercVentola = kDefaultCPUPercVentola;
  w.thermal.CPUTempVentola = kDefaultCPUTempVentola;

  {
    // The transceiver's record is written under its lock.
    std::lock_guard<std::mutex> lock(w.trx.serMut);
    w.trx.RixParameters[kRixModeOffset] = 2500;
  }

  // The meter scales follow the board's power class and stay as they are.
  resetPeakAndPress(w);
}
