#include "core/works.h"

namespace {
// The peak meter and the long-press time.
void resetPeakAndPress(Works& w) {
  w.ui.TIME_LONG_PRESS = 0.5;
  w.ui.fattoremedia = 2;
  w.ui.PeakDecrement = 1.0;
  w.ui.PeakDecrementTime = 1;
  w.ui.TimerPeakSec = 3000;
}
}  // namespace

void InitGlobalVar(Works& w) {
  w.proc.running = 1;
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
  w.op.MAXbank = 3;

  // Amplifier link.
  w.link.cmdPending = 0;
  w.link.ErrResetPhase = 0;
  w.link.retryTotal = 0;
  w.link.retryCount = 0;
  w.link.retryFailures = 0;
  w.proc.tinyCmd = 0;

  // Thresholds.
  w.thresh.TuneThreshold[0] = 4095;
  w.thresh.TuneThreshold[1] = 4095;
  w.thresh.TuneThreshold[2] = 1500;
  w.thresh.TuneThreshold[3] = 3700;
  w.thresh.TSrow = -1;
  w.thresh.PSpar1 = 1;
  w.thresh.PSpar2 = 1000;
  w.thresh.GMpar1 = 2;
  w.thresh.GMpar2 = 100;

  // Temperatures and fans.
  w.thermal.MaxTemperature = 70.0f;
  w.thermal.MaxTemperature2 = 80.0f;
  w.thermal.MaxTempAllowed = 75;
  w.thermal.MaxTempAllowed2 = 85;
  w.thermal.Isteresi1 = 3;
  w.thermal.Isteresi2 = 1;
  w.thermal.TempMode = 0;
  w.thermal.FANmode = 0;
  w.thermal.CPUTempVentola = 80;
  w.thermal.CPUPercVentola = 70;

  // Display.
  w.ui.frameDelay = 40000;
  w.ui.ViewTimeStr = 0;
  w.ui.ViewTemp = 0;
  w.ui.PowerUnits = 0;
  w.ui.ViewType = 1;
  w.ui.ViewTX = 0;
  w.ui.EnablePwrPeak = 0;
  w.ui.RefLevelPlot = 0;
  w.ui.RefPosPlot = 10;
  w.ui.PointDivPlot = 10;
  w.ui.Divide = 4;
  w.ui.EnableDebug = 0;

  // Tuner.
  w.tuner.AutoTuneMode = 0;
  w.tuner.FreqPeriodTime = 10;

  // Remote.
  w.remote.TcpPort = 6666;
  w.remote.sampleRate = 48000;
  w.remote.sampleFormat = 2;
  w.remote.captureFrames = 240;
  w.remote.playbackFrames = 240;
  w.remote.AudioBuffers = 20;
  w.remote.decCompress = 30000;
  w.remote.RemoteBlocked = 0;
  w.remote.remoteMode = 0;

  w.setup->AutoTuneTipo = '0';
  w.ui.number_ofStep_meter_FWD = 60;
  w.ui.number_ofStep_meter_REFL = 60;
  w.ui.number_ofStep_meter_SWR = 60;
  w.ui.number_ofStep_meter_PW = 60;
  resetPeakAndPress(w);
}

void InitCompleteVar(Works& w) {
  SetupRecord& s = *w.setup;
  for (Flag* f : {&s.EnableKeyb, &s.EnableSpi, &s.EnableTouch, &s.DelayedTouch, &s.EnableRead,
                  &s.EnableWrite, &s.EnableCAT, &s.WebSocket, &s.EnableFFT, &s.EnableFFTlevel})
    *f = '0';
  for (Flag* f : {&s.EnableLinear, &s.EnableTime, &s.EnableGPIO, &s.Enable1600}) *f = '1';
  copyText(s.AudioIn, "hw:1");
  copyText(s.AudioOut, "hw:1");
  copyText(s.CatPort, "/dev/ZARNCAT");
  copyText(s.SerPort, "/dev/ZARNSER");
  copyText(s.LinPort, "/dev/ttyAMA0");
  copyText(s.CatSerialPort, "/dev/ZARN817");

  copyText(w.remote.serverAddr, "127.0.0.1");
  w.remote.TcpPort = 6666;
  w.remote.decCompress = 30000;
  w.remote.AudioBuffers = 10;
  w.remote.sampleRate = 48000;
  w.remote.sampleFormat = 2;
  w.remote.captureFrames = 240;
  w.remote.playbackFrames = 240;
  w.remote.bufferingRatio = 100;

  w.ui.EnablePwrPeak = 0;
  w.thermal.TempMode = 0;
  w.ui.ViewTimeStr = 0;
  w.ui.ViewTemp = 0;
  w.ui.PowerUnits = 0;
  w.ui.ViewType = 0;
  w.ui.ViewTX = 0;

  w.tuner.FreqSensIn = 1;
  w.tuner.FreqPeriodTime = 10;
  w.tuner.AttenuatorTune = 3;
  w.tuner.SWRescAutoTune = 0.0f;
  w.tuner.AutoTuneMaxCicli = 0;
  w.tuner.AutoTuneMode = 1;
  w.ui.SaveScreenIdx = 4;
  w.ui.Divide = 4;

  w.thermal.MaxTemperature = 70.0f;
  w.thermal.MaxTemperature2 = 80.0f;
  w.thermal.MaxTempAllowed = 75;
  w.thermal.MaxTempAllowed2 = 85;
  w.thermal.Isteresi1 = 3;
  w.thermal.Isteresi2 = 1;

  w.thresh.PSpar1 = 1;
  w.thresh.PSpar2 = 1000;
  w.thresh.PSpar3 = 80;
  w.thresh.PSpar4 = 50;
  w.thresh.GMpar1 = 2;
  w.thresh.GMpar2 = 100;

  w.ui.OffsetPlot = 0.0;
  w.ui.RefLevelPlot = 0;
  w.ui.RefPosPlot = 10;
  w.ui.PointDivPlot = 10;

  w.tuner.TUNEenabled = 0;
  w.op.NumBanco = 0;
  w.op.MAXbank = 3;
  w.ui.EnableDebug = 0;
  w.thermal.EnableLOGTemp = 0;
  w.thermal.FANmode = 0;
  w.thermal.CPUPercVentola = 70;
  w.thermal.CPUTempVentola = 80;

  // The meter scales follow the board's power class and stay as they are.
  resetPeakAndPress(w);
}
