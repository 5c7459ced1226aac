#include "amplink/status_decoder.h"

#include "amplink/command_link.h"
#include "amplink/conversions.h"
#include "core/works.h"
#include "platform/platform.h"
#include "protection/errors.h"
#include "protection/protection.h"
#include "protection/thermal.h"
#include "station/calibration.h"
#include "tuner/auto_tune.h"

namespace {

// A four-digit decimal field; anything but four digits reads as 0.
int32_t decimal4(const std::string& body, size_t pos) {
  if (body.size() < pos + 4) return 0;
  int32_t v = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    char c = body[i];
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

uint8_t nibble(char c) { return static_cast<uint8_t>(charToInt(c) & 0xff); }

void followBoardBypass(Works& w, const std::string& body) {
  bool protBypass = (w.meas.stFlags2 & kSt2ProtBypass) != 0;
  if (protBypass && !isAmpBypassed(w.op)) {
    trace("--------------- AMPL ERRORE : bypass on %s\n", body.c_str());
    w.op.ampBypass = 1;
  } else if (!protBypass && isAmpBypassed(w.op)) {
    trace("--------------- AMPL ERRORE : bypass off %s\n", body.c_str());
    w.op.ampBypass = 0;
  }
}

// The board may switch its attenuator pads itself (in protection); the
// wanted level follows it unless a tune or an attenuator change is under way.
void followBoardAttenuator(Works& w) {
  if (w.tuner.AutoTuneRun != 0 || w.op.attActual != w.op.attWanted) return;
  bool pad3 = (w.meas.stFlags1 & kSt1Pad3dB) != 0, pad2 = (w.meas.stFlags1 & kSt1Pad2dB) != 0;
  uint8_t step = pad3 && pad2 ? 3 : pad3 ? 2 : pad2 ? 1 : 0;
  if (step == w.op.attWanted) return;
  w.op.attWanted = step;
  w.op.attActual = step;
  w.op.attShown = step;
  w.services.SetAttenuatorLabel(w);
  trace("STATE DA ERRORE : attenuatore 3dB=%s 2dB=%s\n", pad3 ? "on" : "off", pad2 ? "on" : "off");
}

void raiseAlarms(Works& w) {
  uint8_t alarm = w.meas.stAlarm;
  if ((alarm & kStAlarmBoardReset) && (w.errors.microReset & kMicroResetSeen) &&
      !(w.errors.microReset & kMicroResetRaised)) {
    AddErrore(w, kErrMicroReset);
    w.errors.microReset |= kMicroResetRaised;
    trace("Add Err RESET MICRO\n");
  }
  if ((alarm & kStAlarmFaults) == 0) {
    DeleteErrore(w, kErrBoardFault);
    ReleaseProtectionLatch(w);
  } else if (!(alarm & kStAlarmStandby)) {
    static const char* const kCause[] = {"I OUT", "REFL", "FWD", "SENS PW", "FILTER TX"};
    const char* cause = nullptr;
    for (int bit = 0; bit < 5; ++bit)
      if (alarm & (1u << bit)) cause = kCause[bit];
    w.errors.protCause.set(cause);
    SetErrLine2(w, kErrBoardFault, cause);
    AddErrore(w, kErrBoardFault);
  } else {
    AddErrore(w, kErrBandStandby);
  }
  if (alarm & kStAlarmPwrIn) AddErrore(w, kErrPwrIn);
  if (!(w.meas.stFlags2 & kSt2Alarm)) {
    DeleteErrore(w, kErrHighSwr);
    ReleaseProtectionLatch(w);
  } else {
    AddErrore(w, kErrHighSwr);
  }
  if (!(w.meas.stFlags2 & kSt2AlarmLatch)) ReleaseProtectionLatch(w);
}

void measure(Works& w, const std::string& body) {
  w.meas.rawPwrIn = static_cast<uint16_t>(decimal4(body, 4));
  w.meas.PwrInput = CalcolaWatt(w.cal.KostPWRIN, w.meas.rawPwrIn, SearchK(w, kCalPwrIn));
  w.meas.rawFwd = static_cast<uint16_t>(decimal4(body, 8));
  float fwd = CalcolaWatt(w.cal.KostFORW, w.meas.rawFwd, SearchK(w, kCalFwd));
  w.meas.PwrFwd = fwd;
  w.meas.rawRefl = static_cast<uint16_t>(decimal4(body, 12));
  float refl = CalcolaWatt(w.cal.KostREFL, w.meas.rawRefl, SearchK(w, kCalRefl));
  // Directivity correction.
  refl += SearchK(w, kCalDir) * fwd;
  if (refl < 0) refl = 0;
  w.meas.PwrRefl = refl;
  w.meas.SWR = SwrFromPowers(fwd, refl);
  w.meas.rawCurrent = static_cast<float>(decimal4(body, 16));

  float t1 = CalcolaTemp(decimal4(body, 20));
  w.meas.Temp1 = w.meas.Temp1 == 0.0f ? t1 : (9.0f * w.meas.Temp1 + t1) / 10.0f;
  float t2 = CalcolaTemp(decimal4(body, 24));
  w.meas.Temp2 = w.meas.Temp2 == 0.0f ? t2 : (9.0f * w.meas.Temp2 + t2) / 10.0f;

  // The peak reading comes only with the longer reply.
  if (w.ui.EnablePwrPeak == 1 && body.size() >= 36) {
    float raw = static_cast<float>(decimal4(body, 32));
    float peak = SearchK(w, kCalFwd) * raw * raw;
    float limit = w.board.boardPowerClass == '1' ? 130.0f : 70.0f;
    w.meas.PwrPeak = peak > limit ? limit : peak;
  }
}

// The TUNE key may end the search from another thread at any moment: the
// sub-state only moves on while the search still runs, never back from 0.
void moveTuneRun(Works& w, uint8_t from, uint8_t to) {
  w.tuner.AutoTuneRun.compare_exchange_strong(from, to);
}

void chooseNext(Works& w) {
  w.link.retryCount = 0;
  switch (w.tuner.AutoTuneRun) {
    case 0: {
      int32_t state = 0;
      w.link.linearProcessStatus = PopCmdLinear(w, state) ? state : kLinkFreqMeasured;
      break;
    }
    case 1:
      if (w.meas.SWR <= 10.0f) moveTuneRun(w, 1, 3);
      TuneTask(w);
      w.link.linearProcessStatus = kLinkTuneVal;
      break;
    case 2:
      w.link.linearProcessStatus = kLinkClearProt;
      moveTuneRun(w, 2, 1);
      break;
    case 3:
      w.link.linearProcessStatus = kLinkStatus;
      moveTuneRun(w, 3, 1);
      sleepMs(10);
      break;
    default:
      // Not a state of the tune search: poll the status again.
      w.link.linearProcessStatus = kLinkStatus;
      break;
  }
}

}  // namespace

void DecodeStatusReply(Works& w, const std::string& body) {
  if (w.link.ErrResetPhase == kErrResetDrained) {
    GestErroreSerial(w);
    trace(">>> ERRORI: End Gest Errori!!\n");
    w.link.ErrResetPhase = kErrResetIdle;
  }
  bool wasTransmitting = isTransmitting(w.meas);
  w.meas.stFlags1 = nibble(body[2]);
  w.meas.stFlags2 = nibble(body[3]);
  w.meas.stAlarm = static_cast<uint8_t>((charToInt(body[28]) + charToInt(body[29]) * 16) & 0xff);
  w.meas.stFlags4 = nibble(body[30]);

  followBoardBypass(w, body);
  followBoardAttenuator(w);
  raiseAlarms(w);

  // The log starts afresh when a transmission begins: at the first of the
  // run, and at the first after a temperature alarm, whose record must not
  // go with the carrier that was still on when it was written.
  if (w.thermal.EnableLOGTemp == 1 && isTransmitting(w.meas) && !wasTransmitting &&
      w.meas.tempLogResetDone == 0) {
    trace("REMOVE file LOG \n");
    LogTempFunction(w, -1);
    LogTempFunction(w, 0);
    w.meas.tempLogResetDone = 1;
  }

  measure(w, body);

  searchPercentVentola(w);
  GestTemperatureFunction(w, kErrTemp1Alarm, kErrTemp1Recovered, kErrTemp1Warning, w.meas.Temp1,
                          w.thermal.MaxTemperature);
  GestTemperatureFunction(w, kErrTemp2Alarm, kErrTemp2Recovered, kErrTemp2Warning, w.meas.Temp2,
                          w.thermal.MaxTemperature2);
  chooseNext(w);
  sleepMs(10);
}
