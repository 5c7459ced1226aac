/*
 * Builds menuPar, the table behind the settings menu. Each row gives an entry's value text, what
 * the arrow keys change in the Works record, what enter does, and flags for locking, long text,
 * redraw and an edit cursor. Most rows only change the record on arrows and persist it on enter
 * through writeSetup; the service rows instead arm a flag on arrows and act on it on enter. The
 * four network-address rows come from one template that binds the address number at compile time.
 */
#include "ui/menu_catalogue.h"

#include "amplink/command_link.h"
#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "settings/setup_file.h"
#include "system/lan_address.h"
#include "system/network_settings.h"
#include "ui/menu_rules.h"
#include "ui/menu_service.h"
#include "ui/pass_phrase.h"

namespace {

using menu::direction;
using menu::stepClamped;
using menu::stepWhile;
using menu::toggle;

// The enter action of most rows: arrow keys only change the record, and the setup is written from
// it here.
void save(Works& w) { writeSetup(w); }

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

// --- the four network addresses -------------------------------------------

LanAddress readLan(Works& w, int which) { return ReadLanAddress(w.sys, which); }

void lanText(Works& w, int which, std::string& out) {
  LanAddress a = readLan(w, which);
  // The file's line is kept as it is: nothing here to edit.
  if (a.known && !a.readable) {
    out = "unreadable";
    return;
  }
  // An unknown address gives an empty text, and lanSpan reports no cursor for it.
  out = a.known ? strprintf("%d.%d.%d.%d", a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]) : "";
}

// The byte under the cursor within the dotted text.
bool lanSpan(Works& w, int which, const std::string& text, size_t& begin, size_t& end) {
  LanAddress a = readLan(w, which);
  // Cursor 0..3 picks the byte: for text aaa.bb.c.dd with cursor 2 the loop skips two dots, so
  // begin is 7 and end stops at the next dot, 8, covering c.
  if (!a.known || !a.readable || a.cursor < 0 || a.cursor > 3) return false;
  begin = 0;
  for (int i = 0; i < a.cursor; ++i) {
    size_t dot = text.find('.', begin);
    // Text with fewer dots than the cursor needs yields no span.
    if (dot == std::string::npos) return false;
    begin = dot + 1;
  }
  end = text.find('.', begin);
  // The last byte has no dot after it and runs to the end of the text.
  if (end == std::string::npos) end = text.size();
  return true;
}

void lanKey(Works& w, int which, int key) { ModifyLanAddress(w.sys, which, key); }
void lanSave(Works& w) { SaveLanParam(w); }

// Which is a template argument so each lambda stays captureless and converts to the row's function
// pointers; a run-time argument would have to be captured. These rows get address editing, redraw
// on step and no lock.
template <int Which>
constexpr MenuRow lanRow(int32_t number, const char* label) {
  return {number,
          "LAN",
          label,
          0,
          1,
          [](Works& w, std::string& o) { lanText(w, Which, o); },
          [](Works& w, int k) { lanKey(w, Which, k); },
          lanSave,
          false,
          false,
          kRedrawOnStep,
          [](Works& w, const std::string& t, size_t& b, size_t& e) {
            return lanSpan(w, Which, t, b, e);
          },
          1};
}

// --- the rows --------------------------------------------------------------

void maxTempText(float c, std::string& o) {
  // The literal is split after the hex escape because C is a hex digit and would otherwise be read
  // as part of that escape.
  o = strprintf(
      "%02.02f\xC2\xB0"
      "C",
      c);
}

template <typename T>
void stepTemperature(std::atomic<T>& field, int key, Works& w) {
  // Converts the field to a count at scale 10, adds the key's direction, stores it back and lets
  // VerifyTemperature check the result; no limit is applied here.
  menu::setUnits(field, menu::inUnits(field, 10) + direction(key), 10);
  VerifyTemperature(w);
}

}  // namespace

// The order is the order of the list; the comment is the entry's index.
const MenuRow menuPar[kMenuEntries + 1] = {
    // 0
    {1, "MEMORY BANKS", "Max Banks Number", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%d", w.op.MAXbank.load()); },
     [](Works& w, int k) { stepClamped(w.op.MAXbank, k, 1, 2, 20); }, save, false, false,
     kRedrawNever, nullptr, 1},
    // 1
    {2, "FILTERS", "Rx Filters Settings", 0, 0,
     [](Works& w, std::string& o) {
       // Modify or Exit appears only on the value-edit screen; elsewhere the value is a single
       // space.
       o = w.ui.currentScreen == kScreenValueEdit ? (w.menu.filterEdit ? "Modify" : "Exit") : " ";
     },
     [](Works& w, int k) {
       // Any arrow flips filterEdit; enter then opens the filter table with that flag.
       if (direction(k) != 0) toggle(w.menu.filterEdit);
     },
     [](Works& w) { OpenFilterPage(w, kOverlayFilterTable, w.menu.filterEdit != 0); }, false, false,
     kRedrawNever, nullptr, 1},
    // 2
    {5, "MODALITY", "Use Mode", 0, 0,
     [](Works& w, std::string& o) { o = w.remote.remoteMode == 1 ? "Remote" : "Local"; },
     [](Works& w, int k) {
       // Arrows only run RemoteProbe; the text follows remoteMode, which these arrows do not set
       // here.
       if (direction(k) != 0) RemoteProbe(w);
     },
     ApplyUseMode, true, true, kRedrawNever, nullptr, 1},
    // 3
    {6, "MODALITY", "Remote Password", 1, 0, PassphraseText, PassphraseKey, PassphraseSave, false,
     false, kRedrawOnStep, PassphraseCursor, 1},
    // 4
    {10, "TIME", "Long Press Time", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%01.01fsec", w.ui.TIME_LONG_PRESS.load()); },
     [](Works& w, int k) {
       long t = menu::inUnits(w.ui.TIME_LONG_PRESS, 10) + direction(k);
       // The count at scale 10 is held between 3 and 50 whichever way it moves.
       menu::setUnits(w.ui.TIME_LONG_PRESS, t < 3 ? 3 : t > 50 ? 50 : t, 10);
     },
     save, false, false, kRedrawNever, nullptr, 1},
    // 5
    {11, "TIME", "Screensaver Timeout", 0, 0,
     [](Works& w, std::string& o) { o = SaveScreenVal[menu::clampIndex(w.ui.SaveScreenIdx, 6)]; },
     [](Works& w, int k) {
       // The index wraps over the six SaveScreenVal texts, whose last entry is the shortest time,
       // so stepping follows the file index, not the length of time.
       if (direction(k) != 0)
         w.ui.SaveScreenIdx = menu::wrapIndex(w.ui.SaveScreenIdx, direction(k), 6);
     },
     save, false, true, kRedrawNever, nullptr, 1},
    // 6
    {15, "PEAK POWER METER", "Activation", 0, 0,
     [](Works& w, std::string& o) { o = onOff(w.ui.EnablePwrPeak != 0); },
     [](Works& w, int k) {
       if (direction(k) != 0) toggle(w.ui.EnablePwrPeak);
     },
     save, true, true, kRedrawNever, nullptr, 1},
    // 7
    {16, "PEAK POWER METER", "Release Time", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%ims", w.ui.TimerPeakSec.load()); },
     [](Works& w, int k) { stepClamped(w.ui.TimerPeakSec, k, 10, 0, 5000); }, save, false, false,
     kRedrawAlways, nullptr, 1},
    // 8
    {20, "TUNE", "Enable Tune", 0, 0,
     [](Works& w, std::string& o) { o = onOff((w.tuner.AutoTuneMode & 1) != 0); },
     [](Works& w, int k) {
       // Only bit 0 is read and the write stores 0 or 1, so any other bits of AutoTuneMode are
       // dropped: 3 becomes 0.
       if (direction(k) != 0) w.tuner.AutoTuneMode = (w.tuner.AutoTuneMode & 1) ? 0 : 1;
     },
     save, false, false, kRedrawNever, nullptr, 1},
    // 9
    {21, "TUNE", "Force Attenuator", 0, 0,
     [](Works& w, std::string& o) {
       // The text clamps to five entries, but every arrow, either way, moves the index forward by
       // one, wrapping within the first four.
       o = strprintf("%sdB", AttVectStr[menu::clampIndex(w.tuner.AttenuatorTune, 5)]);
     },
     [](Works& w, int k) {
       if (direction(k) != 0)
         w.tuner.AttenuatorTune =
             static_cast<uint8_t>(menu::wrapIndex(w.tuner.AttenuatorTune, 1, 4));
     },
     save, false, false, kRedrawNever, nullptr, 1},
    // 10
    {22, "TUNE", "Target SWR (0=Off)", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%02.02f", w.tuner.SWRescAutoTune.load()); },
     [](Works& w, int k) {
       long h = menu::inUnits(w.tuner.SWRescAutoTune, 100);
       // Scale 100, so 1.00 is 100: down from 100 gives 99, below 100, hence 0 (off); up from 0
       // jumps to 100; the top is 1000, shown as 10.00.
       if (direction(k) < 0) h = h - 1 < 100 ? 0 : h - 1;
       if (direction(k) > 0) h = h < 100 ? 100 : h + 1;
       menu::setUnits(w.tuner.SWRescAutoTune, h > 1000 ? 1000 : h, 100);
     },
     save, false, false, kRedrawOnStep, nullptr, 1},
    // 11: the up key shortens the time-out, towards the first text.
    {23, "TUNE", "Auto Tune Timeout", 0, 0,
     [](Works& w, std::string& o) {
       o = SWRTimeout[menu::clampIndex(w.tuner.AutoTuneMaxCicli, 5)];
     },
     [](Works& w, int k) {
       // The index moves against direction(key) and is clamped to 0..4, so it stops at either end
       // instead of wrapping.
       int i = menu::clampIndex(w.tuner.AutoTuneMaxCicli, 5) - direction(k);
       w.tuner.AutoTuneMaxCicli = menu::clampIndex(i, 5);
     },
     save, false, false, kRedrawNever, nullptr, 1},
    // 12
    {24, "TUNE", "ATU Installed", 0, 0,
     [](Works& w, std::string& o) { o = w.tuner.TUNEenabled < 0 ? "No" : "Yes"; },
     [](Works& w, int k) {
       if (direction(k) == 0) return;
       // Flips bit 7, the sign of the int8_t: 0x01 becomes 0x81, negative, so the entry reads No
       // and the labels show NotInst.
       auto v = static_cast<uint8_t>(w.tuner.TUNEenabled.load()) ^ 0x80u;
       w.tuner.TUNEenabled = static_cast<int8_t>(v);
       trace("----------> SAVE ATU: 0x%0X\n", v);
     },
     save, false, false, kRedrawNever, nullptr, 1},
    // 13
    {30, "MAIN WINDOW", "Powers Unit", 0, 0,
     [](Works& w, std::string& o) { o = w.ui.PowerUnits == 0 ? "Watt" : "dBm"; },
     [](Works& w, int k) {
       if (direction(k) != 0) toggle(w.ui.PowerUnits);
     },
     save, true, true, kRedrawNever, nullptr, 1},
    // 14
    {31, "MAIN WINDOW", "Temperatures Unit", 0, 0,
     [](Works& w, std::string& o) { o = w.thermal.TempMode == 0 ? "Celsius" : "Fahrenheit"; },
     [](Works& w, int k) {
       if (direction(k) != 0) toggle(w.thermal.TempMode);
     },
     save, true, true, kRedrawNever, nullptr, 1},
    // 15
    {32, "MAIN WINDOW", "View on TX", 0, 0,
     [](Works& w, std::string& o) {
       int v = menu::clampIndex(w.ui.ViewTX, 6);
       o = v == 0 ? "Off" : strprintf("View %d", v);
     },
     [](Works& w, int k) {
       // A stored value outside the range is clamped first, so stepping starts from 0..5; the text
       // shows Off for 0 and View n otherwise.
       w.ui.ViewTX = menu::clampIndex(w.ui.ViewTX, 6);
       stepClamped(w.ui.ViewTX, k, 1, 0, 5);
     },
     save, false, false, kRedrawNever, nullptr, 1},
    // 16
    {40, "PLOT", "Ref Lev", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%ddBm", w.ui.RefLevelPlot.load()); },
     [](Works& w, int k) { stepWhile(w.ui.RefLevelPlot, k, 10, -300, 100); }, save, false, false,
     kRedrawAlways, nullptr, 1},
    // 17
    {41, "PLOT", "Ref Pos", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%d", w.ui.RefPosPlot.load()); },
     [](Works& w, int k) { stepClamped(w.ui.RefPosPlot, k, 1, 0, 10); }, save, false, false,
     kRedrawNever, nullptr, 1},
    // 18: 1, 2, 5, 10, 20 upwards; halves downwards.
    {42, "PLOT", "Point Div", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%d", w.ui.PointDivPlot.load()); },
     [](Works& w, int k) {
       int v = w.ui.PointDivPlot;
       // 2 goes to 5 because its double, 4, is replaced, and anything below 1 goes to 1; halving
       // uses integer division, so 5 drops to 2, and 20 and 1 are the stops.
       if (direction(k) > 0 && v < 20) v = v * 2 == 4 ? 5 : v < 1 ? 1 : v * 2;
       if (direction(k) < 0 && v > 1) v /= 2;
       w.ui.PointDivPlot = v;
     },
     save, false, false, kRedrawAlways, nullptr, 1},
    // 19
    {43, "PLOT", "Offset", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%3.02fdBm", w.ui.OffsetPlot.load()); },
     [](Works& w, int k) {
       long t = menu::inUnits(w.ui.OffsetPlot, 10);
       // Scale 10; the step is taken only while the count is inside ±2000, so a stored value past
       // either end can still move back toward the range.
       if ((direction(k) > 0 && t < 2000) || (direction(k) < 0 && t > -2000))
         menu::setUnits(w.ui.OffsetPlot, t + direction(k), 10);
     },
     save, false, false, kRedrawAlways, nullptr, 1},
    // 20 .. 23
    lanRow<kLanIP>(50, "IP"),
    lanRow<kLanNetMask>(51, "Subnet"),
    lanRow<kLanGateway>(52, "Gateway"),
    lanRow<kLanDNS>(53, "DNS"),
    // 24
    {60, "TEMPERATURE", "P1 Alarm Set Point", 0, 0,
     [](Works& w, std::string& o) { maxTempText(w.thermal.MaxTemperature, o); },
     [](Works& w, int k) {
       if (direction(k) != 0) stepTemperature(w.thermal.MaxTemperature, k, w);
     },
     save, true, false, kRedrawOnStep, nullptr, 1},
    // 25
    {61, "TEMPERATURE", "P2 Alarm Set Point", 0, 0,
     [](Works& w, std::string& o) { maxTempText(w.thermal.MaxTemperature2, o); },
     [](Works& w, int k) {
       if (direction(k) != 0) stepTemperature(w.thermal.MaxTemperature2, k, w);
     },
     save, true, false, kRedrawOnStep, nullptr, 1},
    // 26: the menu offers the two fan modes; "DIG" comes only from the file.
    {65, "FAN CONTROL", "Work Mode", 0, 0,
     [](Works& w, std::string& o) {
       // The arrows only choose between 0 and 1; a stored 2 shows DIG and the first arrow turns it
       // into 0.
       static const char* const kModes[3] = {"Hi Perf", "SSB", "DIG"};
       o = kModes[menu::clampIndex(w.thermal.FANmode, 3)];
     },
     [](Works& w, int k) {
       if (direction(k) == 0) return;
       w.thermal.FANmode = w.thermal.FANmode == 0 ? 1 : 0;
       trace("works->FANmode %i\n", w.thermal.FANmode.load());
     },
     [](Works& w) {
       w.thermal.FanForce = 1;
       writeSetup(w);
     },
     false, false, kRedrawNever, nullptr, 1},
    // 27
    {70, "FREQ", "Period", 0, 0,
     [](Works& w, std::string& o) { o = strprintf("%dms", w.tuner.FreqPeriodTime.load()); },
     [](Works& w, int k) { stepClamped(w.tuner.FreqPeriodTime, k, 10, 10, 10000); },
     [](Works& w) {
       IncPNTIn_CMDLinear(kLinkFreqSense, w);
       writeSetup(w);
     },
     false, false, kRedrawOnStep, nullptr, 1},
    // 28
    {90, "SERVICE", "Factory Default", 0, 0,
     [](Works& w, std::string& o) { o = w.menu.defaultArm ? "Set Default" : "No Default"; },
     [](Works& w, int k) {
       if (direction(k) != 0) toggle(w.menu.defaultArm);
     },
     [](Works& w) {
       // exchange(0) reads and disarms in one step, so each arming applies the defaults once and
       // the text returns to No Default.
       if (w.menu.defaultArm.exchange(0) != 0) InitVar_Default(w);
     },
     true, true, kRedrawNever, nullptr, 1},
    // 29
    {91, "SERVICE", "Remote Service", 0, 0,
     [](Works& w, std::string& o) { o = onOff((w.sys.updFlags & kUpdRemoteService) != 0); },
     [](Works& w, int k) {
       // XOR flips only this update bit; the other update flags stay as they are.
       if (direction(k) != 0) w.sys.updFlags ^= kUpdRemoteService;
     },
     StartRemoteService, true, true, kRedrawNever, nullptr, 1},
    // 30
    {92, "SERVICE", "Software Update (UI)", 0, 0,
     [](Works& w, std::string& o) { o = onOff((w.sys.updFlags & kUpdSoftwareArmed) != 0); },
     [](Works& w, int k) {
       if (direction(k) != 0) w.sys.updFlags ^= kUpdSoftwareArmed;
     },
     SoftwareUpdateRequest, true, true, kRedrawNever, nullptr, 1},
    // 31
    {93, "SERVICE", "Firmware Update", 0, 0,
     [](Works& w, std::string& o) { o = onOff((w.sys.updFlags & kUpdFirmwareArmed) != 0); },
     [](Works& w, int k) {
       if (direction(k) != 0) w.sys.updFlags ^= kUpdFirmwareArmed;
     },
     FirmwareUpdate, true, true, kRedrawNever, nullptr, 1},
    // 32
    {94, "SERVICE", "Turn Off Hardware", 0, 0,
     [](Works& w, std::string& o) { o = onOff(w.menu.powerOffArm != 0); },
     [](Works& w, int k) {
       if (direction(k) != 0) toggle(w.menu.powerOffArm);
     },
     [](Works& w) {
       // Enter powers off only while armed; the flag is left as it is.
       if (w.menu.powerOffArm != 0) PowerOffHardware(w);
     },
     false, false, kRedrawNever, nullptr, 1},
    // 33: listed only when the panel asked for the whole menu at start-up.
    {95, "SERVICE", "Advanced Default", 0, 0,
     [](Works& w, std::string& o) { o = w.menu.advDefaultArm ? "Set Default" : "No Default"; },
     [](Works& w, int k) {
       if (direction(k) != 0) toggle(w.menu.advDefaultArm);
     },
     [](Works& w) {
       // Same arm-and-clear pattern as Factory Default, running CompleteReset.
       if (w.menu.advDefaultArm.exchange(0) != 0) CompleteReset(w);
     },
     false, false, kRedrawNever, nullptr, 1},
    // 34: the hidden file-load entry.
    {95, "FILE", "Load File", 0, 0,
     [](Works& w, std::string& o) { o = onOff(w.menu.fileLoad != 0); },
     [](Works& w, int k) {
       // The list never wraps onto index 34, since at most 34 entries are shown.
       if (direction(k) != 0) toggle(w.menu.fileLoad);
     },
     [](Works& w) { OpenFilterPage(w, kOverlayFilterFile, w.menu.fileLoad != 0); }, false, false,
     kRedrawNever, nullptr, 1},
};
