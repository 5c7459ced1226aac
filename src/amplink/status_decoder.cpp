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
  bool protBypass = (w.stFlags2 & 0x08) != 0;
  if (protBypass && w.ampBypass == 0) {
    trace("--------------- AMPL ERRORE : bypass on %s\n", body.c_str());
    w.ampBypass = 1;
  } else if (!protBypass && w.ampBypass == 1) {
    trace("--------------- AMPL ERRORE : bypass off %s\n", body.c_str());
    w.ampBypass = 0;
  }
}

// The board may switch its attenuator pads itself (in protection); the
// wanted level follows it unless a tune or an attenuator change is under way.
void followBoardAttenuator(Works& w) {
  if (w.AutoTuneRun != 0 || w.attActual != w.attWanted) return;
  bool pad3 = (w.stFlags1 & 0x08) != 0, pad2 = (w.stFlags1 & 0x04) != 0;
  uint8_t step = pad3 && pad2 ? 3 : pad3 ? 2 : pad2 ? 1 : 0;
  if (step == w.attWanted) return;
  w.attWanted = step;
  w.attActual = step;
  w.attShown = step;
  w.linkHooks.SetAttenuatorLabel(w);
  trace("STATE DA ERRORE : attenuatore 3dB=%s 2dB=%s\n", pad3 ? "on" : "off", pad2 ? "on" : "off");
}

void raiseAlarms(Works& w) {
  uint8_t alarm = w.stAlarm;
  if ((alarm & 0x80) && (w.microReset & 1) && !(w.microReset & 2)) {
    AddErrore(w, kErrMicroReset);
    w.microReset |= 2;
    trace("Add Err RESET MICRO\n");
  }
  if ((alarm & 0x5f) == 0) {
    DeleteErrore(w, kErrBoardFault);
    ReleaseProtectionLatch(w);
  } else if (!(alarm & 0x40)) {
    static const char* const kCause[] = {"I OUT", "REFL", "FWD", "SENS PW", "FILTER TX"};
    const char* cause = nullptr;
    for (int bit = 0; bit < 5; ++bit)
      if (alarm & (1u << bit)) cause = kCause[bit];
    w.protCause.set(cause);
    SetErrLine2(w, kErrBoardFault, cause);
    AddErrore(w, kErrBoardFault);
  } else {
    AddErrore(w, kErrBandStandby);
  }
  if (alarm & 0x20) AddErrore(w, kErrPwrIn);
  if (!(w.stFlags2 & 0x02)) {
    DeleteErrore(w, kErrHighSwr);
    ReleaseProtectionLatch(w);
  } else {
    AddErrore(w, kErrHighSwr);
  }
  if (!(w.stFlags2 & 0x04)) ReleaseProtectionLatch(w);
}

void measure(Works& w, const std::string& body) {
  w.rawPwrIn = static_cast<uint16_t>(decimal4(body, 4));
  w.PwrInput = CalcolaWatt(w.KostPWRIN, w.rawPwrIn, SearchK(w, kCalPwrIn));
  w.rawFwd = static_cast<uint16_t>(decimal4(body, 8));
  float fwd = CalcolaWatt(w.KostFORW, w.rawFwd, SearchK(w, kCalFwd));
  w.PwrFwd = fwd;
  w.rawRefl = static_cast<uint16_t>(decimal4(body, 12));
  float refl = CalcolaWatt(w.KostREFL, w.rawRefl, SearchK(w, kCalRefl));
  // Directivity correction.
  refl += SearchK(w, kCalDir) * fwd;
  if (refl < 0) refl = 0;
  w.PwrRefl = refl;
  w.SWR = SwrFromPowers(fwd, refl);
  w.rawCurrent = static_cast<float>(decimal4(body, 16));

  float t1 = CalcolaTemp(decimal4(body, 20));
  w.Temp1 = w.Temp1 == 0.0f ? t1 : (9.0f * w.Temp1 + t1) / 10.0f;
  float t2 = CalcolaTemp(decimal4(body, 24));
  w.Temp2 = w.Temp2 == 0.0f ? t2 : (9.0f * w.Temp2 + t2) / 10.0f;

  // The peak reading comes only with the longer reply.
  if (w.EnablePwrPeak == 1 && body.size() >= 36) {
    float raw = static_cast<float>(decimal4(body, 32));
    float peak = SearchK(w, kCalFwd) * raw * raw;
    float limit = w.boardPowerClass == '1' ? 130.0f : 70.0f;
    w.PwrPeak = peak > limit ? limit : peak;
  }
}

// The TUNE key may end the search from another thread at any moment: the
// sub-state only moves on while the search still runs, never back from 0.
void moveTuneRun(Works& w, uint8_t from, uint8_t to) {
  w.AutoTuneRun.compare_exchange_strong(from, to);
}

void chooseNext(Works& w) {
  w.retryCount = 0;
  switch (w.AutoTuneRun) {
    case 0: {
      int32_t state = 0;
      linearProcessStatus = PopCmdLinear(w, state) ? state : kLinkFreqMeasured;
      break;
    }
    case 1:
      if (w.SWR <= 10.0f) moveTuneRun(w, 1, 3);
      TuneTask(w);
      linearProcessStatus = kLinkTuneVal;
      break;
    case 2:
      linearProcessStatus = kLinkClearProt;
      moveTuneRun(w, 2, 1);
      break;
    case 3:
      linearProcessStatus = kLinkStatus;
      moveTuneRun(w, 3, 1);
      sleepMs(10);
      break;
    default:
      // Not a state of the tune search: poll the status again.
      linearProcessStatus = kLinkStatus;
      break;
  }
}

}  // namespace

void DecodeStatusReply(Works& w, const std::string& body) {
  if (w.ErrResetPhase == 2) {
    GestErroreSerial(w);
    trace(">>> ERRORI: End Gest Errori!!\n");
    w.ErrResetPhase = 0;
  }
  bool wasTransmitting = (w.stFlags2 & 0x01) != 0;
  w.stFlags1 = nibble(body[2]);
  w.stFlags2 = nibble(body[3]);
  w.stAlarm = static_cast<uint8_t>((charToInt(body[28]) + charToInt(body[29]) * 16) & 0xff);
  w.stFlags4 = nibble(body[30]);

  followBoardBypass(w, body);
  followBoardAttenuator(w);
  raiseAlarms(w);

  // The log starts afresh when a transmission begins: at the first of the
  // run, and at the first after a temperature alarm, whose record must not
  // go with the carrier that was still on when it was written.
  if (w.EnableLOGTemp == 1 && (w.stFlags2 & 0x01) && !wasTransmitting && w.tempLogResetDone == 0) {
    trace("REMOVE file LOG \n");
    LogTempFunction(w, -1);
    LogTempFunction(w, 0);
    w.tempLogResetDone = 1;
  }

  measure(w, body);

  searchPercentVentola(w);
  GestTemperatureFunction(w, kErrTemp1Alarm, kErrTemp1Recovered, kErrTemp1Warning, w.Temp1,
                          w.MaxTemperature);
  GestTemperatureFunction(w, kErrTemp2Alarm, kErrTemp2Recovered, kErrTemp2Warning, w.Temp2,
                          w.MaxTemperature2);
  chooseNext(w);
  sleepMs(10);
}
