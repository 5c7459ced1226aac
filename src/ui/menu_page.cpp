/*
 * Draws the menu page into the working frame buffer, and draws nothing when fbCtx is null.
 * DrawParameters shows one of two things: on the settings and value-edit screens, three list
 * entries around the selected one; on any other screen, whatever DrawTablePage draws. It then
 * draws the status lines, then either the firmware-update line or the message line with the
 * information bar, then the diagnostic line when debug is on. The texts come from MenuStatusLines,
 * MenuMessageLine and InfoBar, which only read the shared Works record. The band lookup holds
 * tabAntennaLock while it walks the band table.
 */
#include "ui/menu_page.h"

#include <mutex>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/platform.h"
#include "protection/fan_control.h"
#include "protection/temp_log.h"
#include "tuner/tune_value.h"
#include "ui/menu.h"
#include "ui/menu_catalogue.h"
#include "ui/menu_draw.h"
#include "ui/menu_rules.h"
#include "ui/table_pages.h"

namespace {

// The three entries of the list: above, selected, below.
constexpr int kEntryY[3] = {150, 200, 250};
// Values are right-aligned: each value starts at this edge minus its own width in its slot.
constexpr int kValueRight = 790;

// One entry of the list at row `place` (0 above, 1 selected, 2 below).
void drawEntry(Works& w, FrameBuffer* fb, int index, int place) {
  // The index must be valid for menuPar. drawList passes either a wrapped index in 0..n-1 or the
  // file-load entry.
  const MenuRow& row = menuPar[index];
  bool selected = place == 1;
  const Rgb& c = selected ? kWhite : kOrange;
  int slot = selected ? 7 : 1;
  int y = kEntryY[place];
  putText(fb, slot, 20, y, strprintf("%d", row.number), c);
  putText(fb, slot, 70, y, row.section, c);
  putText(fb, slot, 350, y, row.label, c);

  // The buffer starts zeroed, so the text is empty if LoadParameterMenu writes nothing.
  char value[198] = {};
  LoadParameterMenu(w, value, sizeof value, index, 0);
  std::string text = value;
  // Unselected rows use slot 11. The selected row uses slot 0 on the settings screen and slot 7 on
  // the value-edit screen.
  int valueSlot = !selected ? 11 : w.ui.currentScreen == kScreenSettings ? 0 : 7;
  int x = kValueRight - getStringSpace(valueSlot, text.c_str());
  size_t begin = 0, end = 0;
  // The part under an edit cursor in white, the rest in orange.
  if (selected && row.cursorSpan != nullptr && row.cursorSpan(w, text, begin, end) && begin < end &&
      end <= text.size()) {
    // Example: text "Abc_" with begin 1 and end 2 draws "A" in orange, "b" in white and "c_" in
    // orange. Each piece starts where the width of the previous piece ends, so the whole value
    // keeps its right-aligned place.
    std::string before = text.substr(0, begin), under = text.substr(begin, end - begin);
    putText(fb, valueSlot, x, y, before, kOrange);
    x += getStringSpace(valueSlot, before.c_str());
    putText(fb, valueSlot, x, y, under, kWhite);
    x += getStringSpace(valueSlot, under.c_str());
    putText(fb, valueSlot, x, y, text.substr(end), kOrange);
    return;
  }
  putText(fb, valueSlot, x, y, text, c);
}

// With zero visible entries, every item falls into the first branch.
void drawList(Works& w, FrameBuffer* fb) {
  int n = MenuVisibleCount(w);
  int item = w.menu.menuItem;
  if (item < 0 || item >= n) {
    // The hidden file-load entry (or a position off the list) stands alone.
    if (item >= 0 && item <= kMenuFileLoadEntry) drawEntry(w, fb, item, 1);
    return;
  }
  // Adding n before the modulo keeps the index non-negative. With n 34 and item 0, the entry above
  // is 33 and the entry below is 1. When n is 1, all three rows show the same entry.
  drawEntry(w, fb, (item + n - 1) % n, 0);
  drawEntry(w, fb, item, 1);
  drawEntry(w, fb, (item + 1) % n, 2);
}

// Indexed by bit number of MessageFlags. The null entry has no text here, so MenuMessageLine skips
// that bit.
const char* const kMessages[] = {
    "Entering second function...",
    "ATU ByPass not saved!",
    "Set to Local Mode: Remote not started. Verify connections.",
    nullptr,  // bit 3: the software update, on its own line
    "Locked operation.",
    "TUNE not Enabled.",
    "ByPass active.",
    "Waiting for Tune...",
};

// updResult 0 gives the progress text; any other value gives the error text with that code. While
// the remote-service flag is set, that running text is returned whatever updateAvailable holds.
std::string updateLine(Works& w) {
  int result = w.sys.updResult;
  std::string running = result == 0 ? "Update UI in progress: Wait for reset (max 5 min)"
                                    : strprintf("Update UI error %i ", result);
  if (w.sys.updFlags & kUpdRemoteService) return running;
  switch (w.sys.updateAvailable.load()) {
    case 1:
      return running;
    case 2:
      return strprintf("UI update: please first update the FW version at %d.%d",
                       w.sys.boardNewMajor.load(), w.sys.boardNewMinor.load());
    default:
      return "UI is running last version";
  }
}

// The name of the last band of the table that holds the frequency.
std::string bandName(Works& w, int32_t f) {
  // Stays "---" when no row holds the frequency. A later matching row overwrites an earlier one.
  std::string name = "---";
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  // A negative count reads no rows. The count is held at kBandRowsMax or less.
  int n = menu::clampIndex(w.station.tabAntennaNum, kBandRowsMax + 1);
  for (int i = 0; i < n; ++i) {
    const BandRow& r = w.station.tabAntenna[i];
    // Band may fill its array with no terminator, so strnlen bounds the copy.
    if (f >= r.FreqLow && f <= r.FreqHigh) name.assign(r.Band, strnlen(r.Band, sizeof r.Band));
  }
  return name;
}

// Box i runs from edge i to edge i+1 minus one pixel, so 8 edges give the 7 top boxes and 3 edges
// give the 2 bottom boxes.
constexpr int kTopBoxX[8] = {1, 115, 265, 405, 525, 605, 715, 798};
constexpr int kBottomBoxX[3] = {1, 405, 798};

void drawInfoBar(Works& w, FrameBuffer* fb) {
  InfoBarTexts t = InfoBar(w);
  for (int i = 0; i < 7; ++i) {
    DrawRect(w, kTopBoxX[i], 276, kTopBoxX[i + 1] - 1, 305, 200, 200, 200);
    const Rgb& c = i == 6 && t.remoteRed ? kAlarmRed : kLightBlue;
    // Text starts 10 pixels into its box, one pixel less in the first box. The last box turns red
    // only when remote use is on and blocked.
    putText(fb, 8, kTopBoxX[i] + 10 - (i == 0 ? 1 : 0), 298, t.top[i], c);
  }
  for (int i = 0; i < 2; ++i) {
    DrawRect(w, kBottomBoxX[i], 306, kBottomBoxX[i + 1] - 1, 335, 100, 100, 100);
    putText(fb, 8, kBottomBoxX[i] + 10 - (i == 0 ? 1 : 0), 327, t.bottom[i], kGreen);
  }
}

const char* networkName(uint32_t tuneVal) {
  switch (DecodeModoFromTuneval(tuneVal)) {
    case 1:
      return "CL";
    case 2:
      return "LC";
    default:
      return "ByP";
  }
}

void drawDiagnostics(Works& w, FrameBuffer* fb) {
  const Measurements& m = w.meas;
  putText(
      fb, 8, 15, 245,
      strprintf("PW %04d FWD %04d REFL %04d  (%X) REF:%02.02fW", m.rawPwrIn.load(), m.rawFwd.load(),
                m.rawRefl.load(), w.proc.tinyVamp.load(), static_cast<double>(m.PwrRefl.load())),
      kAlarmRed);
  putText(fb, 8, 510, 245,
          strprintf("freq %lu L%i,C%i,%s", static_cast<unsigned long>(m.FreqMeasured.load()),
                    w.tuner.TuneL.load(), static_cast<int>(w.tuner.TuneC.load()),
                    networkName(w.tuner.TuneVal)),
          kAlarmRed);
  putText(fb, 8, 345, 165, strprintf("SWR:%02.02f", static_cast<double>(m.SWR.load())), kAlarmRed);
  putText(fb, 8, 550, 135, strprintf("PWR IN:%02.01f", static_cast<double>(m.PwrInput.load())),
          kAlarmRed);
}

}  // namespace

// The lowest set bit that has a text wins. Example: flags 0x30 (bits 4 and 5) give "Locked
// operation.". With no such bit, the text is the abort prompt while an auto-tune runs, or empty.
std::string MenuMessageLine(Works& w) {
  int flags = w.ui.MessageFlags;
  for (int bit = 0; bit < 8; ++bit)
    if (kMessages[bit] != nullptr && (flags & (1 << bit))) return kMessages[bit];
  return w.tuner.AutoTuneRun != 0 ? "Press Tune Key to abort" : "";
}

// Shutdown states 1 and 2 ask for the button to be released; state 3 shows the shutdown itself.
std::vector<std::string> MenuStatusLines(Works& w) {
  std::vector<std::string> lines;
  const int state = w.ui.shutdownState;
  if (state == 1 || state == 2) lines.emplace_back("Release Button to Shut Down");
  if (state == 3) lines.emplace_back("Shut Down...");
  if (w.ui.MessageFlags & kMsgSoftwareUpdate) lines.push_back(updateLine(w));
  return lines;
}

InfoBarTexts InfoBar(Works& w) {
  InfoBarTexts t;
  int mode = w.op.ModeWorkIdx;
  // A mode index outside 0..2 leaves the first box empty instead of indexing MODEwork.
  t.top[0] = mode >= 0 && mode < 3 ? MODEwork[mode] : "";
  t.top[1] = (w.meas.stFlags1 & kSt1CoaxRxTx) ? "Coax:RX+TX" : "  Coax:RTX";
  int32_t f = w.op.Frequency;
  // A frequency in 26000000..28000000, limits included, shows "NOPA" and skips the band lookup
  // with its lock.
  t.top[2] = f >= 26000000 && f <= 28000000 ? "NOPA" : "Band:" + bandName(w, f);
  t.top[3] = w.op.ampBypass
                 ? "Att StdBy"
                 : strprintf("Att %sdB", AttVectStr[menu::clampIndex(w.op.attWanted, 4)]);
  t.top[4] = strprintf("Ant %d", w.op.antennaIdx.load() + 1);
  t.top[5] = w.op.TuneBypass ? "Atu: ByP" : "Atu: On";
  t.top[6] = w.remote.remoteMode == 1 ? "Remote" : "Local";
  t.remoteRed = w.remote.remoteMode == 1 && w.remote.RemoteBlocked == 1;

  double temps[3] = {w.meas.Temp1, w.meas.Temp2, w.thermal.CPUTemp1};
  const char* unit =
      "\xC2\xB0"
      "C";
  // TempMode 1 converts all three readings and switches the unit to Fahrenheit.
  if (w.thermal.TempMode == 1) {
    for (double& v : temps) v = ConversionCelsius_to_Fahrenheit(static_cast<float>(v));
    unit =
        "\xC2\xB0"
        "F";
  }
  t.bottom[0] = strprintf("PA1:%04.01f%s   P2:%04.01f%s    CPU:%04.01f%s", temps[0], unit, temps[1],
                          unit, temps[2], unit);
  double volts = CalvTensVadcAmp(w, w.proc.tinyVamp);
  // Example: a raw current of 2048 gives 2048 / 4096 × 14.05 = 7.025, shown as "07.0A".
  double amps = w.meas.rawCurrent / 4096.0 * 14.05;
  // The 60 W model has no meaningful reading above 20 V.
  t.bottom[1] = w.board.boardPowerClass == '0' && volts > 20.0
                    ? strprintf("PA Voltage: -----       Current: %04.01fA", amps)
                    : strprintf("PA Voltage: %04.01fV       Current: %04.01fA", volts, amps);
  return t;
}

void DrawParameters(Works& w) {
  FrameBuffer* fb = w.proc.fbCtx;
  if (fb == nullptr) return;
  int screen = w.ui.currentScreen;
  int ov = w.ui.overlayFlags;
  if (screen == kScreenSettings || screen == kScreenValueEdit)
    drawList(w, fb);
  else
    DrawTablePage(w);

  // All status lines go to the same place, so the update line is drawn over a power-off line.
  for (const std::string& line : MenuStatusLines(w)) putText(fb, 8, 5, 400, line, kWhite);
  bool fwStarted = (w.sys.updFlags & kUpdFirmwareStarted) != 0;
  // Once the firmware update has started, its line replaces both the message line and the
  // information bar.
  if (fwStarted) {
    putText(fb, 8, 10, 400,
            "FW UPDATE: please update firmware with FlashMagic and then reset hardware", kWhite);
  } else {
    std::string message = MenuMessageLine(w);
    if (!message.empty()) putText(fb, 8, 5, 350, message, kWhite);
    // The status page's rows take the bar's place: drawn over each other,
    // neither could be read.
    if ((ov & (kOverlayStatus | kOverlayBandTable | kOverlayFilterTable | kOverlayFilterFile)) == 0)
      drawInfoBar(w, fb);
  }
  // The comparison is with the whole overlay value, so a status overlay combined with another bit
  // still shows the diagnostics.
  if (w.ui.EnableDebug != 0 && ov != kOverlayStatus) drawDiagnostics(w, fb);
}
