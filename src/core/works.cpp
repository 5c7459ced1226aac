#include "core/works.h"

#include "core/globals.h"

namespace {
// The peak meter and the long-press time.
void resetPeakAndPress() {
  TIME_LONG_PRESS = 0.5;
  fattoremedia = 2;
  PeakDecrement = 1.0;
  PeakDecrementTime = 1;
  TimerPeakSec = 3000;
}
}  // namespace

void InitGlobalVar(Works& w) {
  w.running = 1;
  copyText(w.version, kVersionText);

  // Board identity: unknown until the board answers.
  w.boardRegion = 255;
  w.boardPowerClass = 255;
  w.CMmult = 1.0;

  // Operating point.
  w.Frequency = 14070000;
  w.FrequencyPrev = 14070000;
  w.antennaIdx = 0;
  w.AntennaIn = 0;
  w.attWanted = 0;
  w.attActual = 0;
  w.attShown = 0;
  w.ampBypass = 1;
  w.TuneBypass = 0;
  w.TuneVal = 0;
  w.TuneC = 0;
  w.TuneL = 0;
  w.TuneMode = 0;
  w.SemaforoTuneval = 0;
  w.AutoTuneRun = 0;
  w.TuneState = 0;
  w.TuneFine = 0;
  w.TuneRixFlags = 0;
  w.ModeWorkIdx = -1;
  w.MAXbank = 3;

  // Amplifier link.
  w.cmdPending = 0;
  w.ErrResetPhase = 0;
  w.retryTotal = 0;
  w.retryCount = 0;
  w.retryFailures = 0;
  w.tinyCmd = 0;

  // Thresholds.
  w.TuneThreshold[0] = 4095;
  w.TuneThreshold[1] = 4095;
  w.TuneThreshold[2] = 1500;
  w.TuneThreshold[3] = 3700;
  w.TSrow = -1;
  w.PSpar1 = 1;
  w.PSpar2 = 1000;
  w.GMpar1 = 2;
  w.GMpar2 = 100;

  // Temperatures and fans.
  w.MaxTemperature = 70.0f;
  w.MaxTemperature2 = 80.0f;
  w.MaxTempAllowed = 75;
  w.MaxTempAllowed2 = 85;
  w.Isteresi1 = 3;
  w.Isteresi2 = 1;
  w.TempMode = 0;
  w.FANmode = 0;
  w.CPUTempVentola = 80;
  w.CPUPercVentola = 70;

  // Display.
  w.frameDelay = 40000;
  w.ViewTimeStr = 0;
  w.ViewTemp = 0;
  w.PowerUnits = 0;
  w.ViewType = 1;
  w.ViewTX = 0;
  w.EnablePwrPeak = 0;
  w.RefLevelPlot = 0;
  w.RefPosPlot = 10;
  w.PointDivPlot = 10;
  w.Divide = 4;
  w.EnableDebug = 0;

  // Tuner.
  w.AutoTuneMode = 0;
  w.FreqPeriodTime = 10;

  // Remote.
  w.TcpPort = 6666;
  w.sampleRate = 48000;
  w.sampleFormat = 2;
  w.captureFrames = 240;
  w.playbackFrames = 240;
  w.AudioBuffers = 20;
  w.decCompress = 30000;
  w.RemoteBlocked = 0;
  w.remoteMode = 0;

  w.setup->AutoTuneTipo = '0';
  number_ofStep_meter_FWD = 60;
  number_ofStep_meter_REFL = 60;
  number_ofStep_meter_SWR = 60;
  number_ofStep_meter_PW = 60;
  resetPeakAndPress();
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

  copyText(w.serverAddr, "127.0.0.1");
  w.TcpPort = 6666;
  w.decCompress = 30000;
  w.AudioBuffers = 10;
  w.sampleRate = 48000;
  w.sampleFormat = 2;
  w.captureFrames = 240;
  w.playbackFrames = 240;
  w.bufferingRatio = 100;

  w.EnablePwrPeak = 0;
  w.TempMode = 0;
  w.ViewTimeStr = 0;
  w.ViewTemp = 0;
  w.PowerUnits = 0;
  w.ViewType = 0;
  w.ViewTX = 0;

  w.FreqSensIn = 1;
  w.FreqPeriodTime = 10;
  w.AttenuatorTune = 3;
  w.SWRescAutoTune = 0.0f;
  w.AutoTuneMaxCicli = 0;
  w.AutoTuneMode = 1;
  w.SaveScreenIdx = 4;
  w.Divide = 4;

  w.MaxTemperature = 70.0f;
  w.MaxTemperature2 = 80.0f;
  w.MaxTempAllowed = 75;
  w.MaxTempAllowed2 = 85;
  w.Isteresi1 = 3;
  w.Isteresi2 = 1;

  w.PSpar1 = 1;
  w.PSpar2 = 1000;
  w.PSpar3 = 80;
  w.PSpar4 = 50;
  w.GMpar1 = 2;
  w.GMpar2 = 100;

  w.OffsetPlot = 0.0;
  w.RefLevelPlot = 0;
  w.RefPosPlot = 10;
  w.PointDivPlot = 10;

  w.TUNEenabled = 0;
  w.NumBanco = 0;
  w.MAXbank = 3;
  w.EnableDebug = 0;
  w.EnableLOGTemp = 0;
  w.FANmode = 0;
  w.CPUPercVentola = 70;
  w.CPUTempVentola = 80;

  // The meter scales follow the board's power class and stay as they are.
  resetPeakAndPress();
}
