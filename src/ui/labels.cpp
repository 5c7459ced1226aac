#include "ui/labels.h"

#include <cstdio>
#include <cstring>

#include "core/works.h"
#include "ui/screen_table.h"
#include "ui/work_image.h"

namespace {

// Takes the button 1-based and formats one long, so every format passed here must use %li; e.g.
// LabelSAVEATU with antenna 0 writes "     1" at index 2.
void setLine2(Works& w, int screen, int button, const char* fmt, long value) {
  char s[kCaptionChars + 8];
  std::snprintf(s, sizeof s, fmt, value);
  SetCaption(w, screen, button - 1, 1, s);
}

}  // namespace

void LabelChanged(Works& w, StationLabel label, const char* text) {
  // Only the auto-antenna label with a non-null text rewrites button 3; any other label, or a null
  // text, redraws the attenuator caption instead.
  if (label == kLblAntennaAuto && text != nullptr)
    SetCaption(w, kScreenMain, 2, 1, text);
  else
    SetAttenuatorLabel(w);  // bypass and attenuator share the caption
}

void SetModeWorkLabel(Works& w) { setLine2(w, kScreenMain, 1, "BANK%li", w.op.NumBanco); }

void SetAttenuatorLabel(Works& w) {
  char s[kCaptionChars + 8];
  const unsigned level = w.op.attWanted;
  // Bypass shows entry 4 without the dB suffix; levels 0..3 index AttVectStr and any higher level
  // shows "?".
  if (isAmpBypassed(w.op))
    std::snprintf(s, sizeof s, "  %s", AttVectStr[4]);
  else
    std::snprintf(s, sizeof s, "  %sdB", level < 4 ? AttVectStr[level] : "?");
  SetCaption(w, kScreenMain, 1, 1, s);
}

void SetFilterStepLbl(Works& w) {
  // A negative index turns into a large unsigned value, so it also falls on "?".
  const unsigned i = static_cast<unsigned>(w.panel.filterStepIdx.load());
  char s[kCaptionChars + 8];
  std::snprintf(s, sizeof s, " %s", i < 4 ? StepLBLFilter[i] : "?");
  SetCaption(w, kScreenFilterEdit, 2, 1, s);
}

void LabelByPassATU(Works& w) {
  // TUNEenabled is negative once the ATU Installed entry has set its top bit.
  if (w.tuner.TUNEenabled < 0)
    LabelByPassKelo(w, "NotInst");
  else
    LabelByPassKelo(w, isTunerBypassed(w.op) ? "   ByP" : "   On");
}

void LabelByPassKelo(Works& w, const char* text) { SetCaption(w, kScreenTunerMenu, 3, 1, text); }

void LabelSAVEATU(Works& w, int bank, int antenna) {
  setLine2(w, kScreenSaveTune, 2, "   %li", bank);
  setLine2(w, kScreenSaveTune, 3, "     %li", long{antenna} + 1);
}

void LblCOPY(Works& w, int origin, int destination) {
  setLine2(w, kScreenCopyBank, 2, "    %li", origin);
  setLine2(w, kScreenCopyBank, 3, "    %li", destination);
}

void LblRESET(Works& w, int bank) {
  if (bank == w.op.MAXbank)
    SetCaption(w, kScreenResetBank, 1, 1, "  ALL");
  else
    setLine2(w, kScreenResetBank, 2, "    %li", bank);
}

void LblMenuAntenna(Works& w) {
  // Zero-filled so that an out-of-range ModeWorkIdx, which GetLblInterface leaves untouched, gives
  // an empty caption.
  char name[8 + 1] = {};
  GetLblInterface(w.op.ModeWorkIdx, name);
  SetCaption(w, kScreenBandTable, 1, 1, name);
}

void ImpostaLblManuale(Works& w) {
  const uint8_t mode = w.tuner.TuneMode;
  SetCaption(w, kScreenManualTune, 0, 1, mode == 1 ? "CL" : mode == 2 ? "LC" : "ByP");
  setLine2(w, kScreenManualTune, 3, "     %li", w.tuner.TuneL.load());
  setLine2(w, kScreenManualTune, 5, "     %li", static_cast<long>(w.tuner.TuneC.load()));
}

void GetLblInterface(int number, char* destination) {
  if (number < 0 || number > 2) return;
  std::memcpy(destination, MODEwork[number], std::strlen(MODEwork[number]) + 1);
}

void RefreshLiveLabels(Works& w, int screen) {
  switch (screen) {
    case kScreenMain:
      SetModeWorkLabel(w);
      SetAttenuatorLabel(w);
      setLine2(w, kScreenMain, 3, "     %li", long{w.op.antennaIdx} + 1);
      setLine2(w, kScreenMain, 6, "    %li", w.ui.ViewType.load());
      break;
    case kScreenTunerMenu: {
      // Fine tuning puts the auto-run state on button 2 and Off on button 3; otherwise the two
      // swap.
      const bool fine = w.tuner.TuneFine != 0;
      const char* state = w.tuner.AutoTuneRun != 0 ? "    On" : "   Off";
      SetCaption(w, kScreenTunerMenu, 1, 1, fine ? state : "   Off");
      SetCaption(w, kScreenTunerMenu, 2, 1, fine ? "   Off" : state);
      LabelByPassATU(w);
      break;
    }
    case kScreenManualTune:
      ImpostaLblManuale(w);
      break;
    case kScreenBandTable:
      LblMenuAntenna(w);
      break;
    case kScreenSaveTune:
      LabelSAVEATU(w, w.panel.saveBank, w.panel.saveAntenna);
      break;
    case kScreenCopyBank:
      LblCOPY(w, w.panel.copyOrigin, w.panel.copyDest);
      break;
    case kScreenResetBank:
      LblRESET(w, w.panel.resetBank);
      break;
    case kScreenFilterEdit:
      SetFilterStepLbl(w);
      break;
    default:
      break;
  }
}
