/*
 * Draws one of three table pages, chosen by the overlay bits: the band table rows of the current
 * bank, the receive filter rows, or the filter files found on a USB stick. Rows start at y 130.
 * The selected row is orange, the others white, and the cell being edited red. Each page holds or
 * copies its table under that table's lock, so a row is not drawn while another thread changes it.
 */
#include "ui/table_pages.h"

#include <cmath>
#include <mutex>

#include "core/works.h"
#include "display/framebuffer.h"
#include "display/text.h"
#include "platform/platform.h"
#include "ui/menu_draw.h"
#include "ui/menu_rules.h"

namespace {

constexpr int kRowY0 = 130;
constexpr int kNumberX = 50;

int rowY(int i, int pitch) { return kRowY0 + i * pitch; }

const Rgb& rowColour(bool selected) { return selected ? kOrange : kWhite; }

// The band table's columns after the band name, by antennaField.
constexpr int kBandCellX[6] = {90, 170, 250, 330, 480, 550};

}  // namespace

BandRowTexts BandRowCells(const BandRow& r) {
  BandRowTexts t;
  // The band name is cut at its array size, so a name filling the array without a terminator stops
  // at the array's end.
  t.cell[0] = std::string(r.Band, strnlen(r.Band, sizeof r.Band));
  // Below 0.1 W (whole milliwatts, down to a multiple of 100) there is none.
  long mw = static_cast<long>(r.PwrIn * 1000.0f);
  t.cell[1] = mw - mw % 100 > 0 ? strprintf("%2.1f", static_cast<double>(r.PwrIn)) : "---";
  // With AmpEnable other than 1, the attenuation shows "---" and the state shows "Off (StdBy)".
  t.cell[2] = r.AmpEnable == 1 ? AttVectStr[menu::clampIndex(r.Att, 5)] : "---";
  t.cell[3] = r.AmpEnable == 1 ? "On" : "Off (StdBy)";
  t.cell[4] = strprintf("%x", r.Ant);
  // Atu shows On for every value except 1.
  t.cell[5] = r.Atu != 1 ? "On" : "Off";
  return t;
}

void DrawBandTablePage(Works& w) {
  FrameBuffer* fb = w.proc.fbCtx;
  int mode = w.op.ModeWorkIdx;
  // Modes outside 0..2 show no interface name.
  const char* iface = mode >= 0 && mode < 3 ? MODEwork[mode] : "";
  putText(fb, 0, 100, 50, strprintf(" Memory Table Bank %i - Interface: %s", w.op.NumBanco.load(), iface),
          kOrange);
  putText(fb, 8, 50, 100, "N    Band    PwrIn    Att(dB)  AmpEnable    Ant       Atu", kWhite);
  int selected = w.panel.antennaRow;
  int field = w.panel.antennaField;
  // The lock is held for all rows, so the row count and the rows come from one state of the table.
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  int n = menu::clampIndex(w.station.tabAntennaNum, kBandRowsMax + 1);
  for (int i = 0; i < n; ++i) {
    int y = rowY(i, 22);
    const Rgb& c = rowColour(i == selected);
    putText(fb, 8, kNumberX, y, strprintf("%i", i + 1), c);
    BandRowTexts t = BandRowCells(w.station.tabAntenna[i]);
    for (int col = 0; col < 6; ++col) {
      // antennaField counts the columns after the band name.
      bool edited = i == selected && col >= 1 && col - 1 == field;
      // Example: antennaField 0 marks PwrIn, column 1, of the selected row; the edited cell uses
      // font slot 7 in red.
      putText(fb, edited ? 7 : 8, kBandCellX[col], y, t.cell[col], edited ? kRed : c);
    }
  }
}

void DrawFilterTablePage(Works& w) {
  FrameBuffer* fb = w.proc.fbCtx;
  putText(fb, 0, 250, 50, "FILTER SETTINGS", kOrange);
  putText(fb, 8, 50, 100, "N    Start (Hz)                 Stop(Hz)                   Enabled",
          kWhite);
  int selected = w.panel.filterRow;
  bool editing = w.ui.currentScreen == kScreenFilterEdit;
  FilterRow rows[kFilterRows];
  {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    // Rows are copied under the lock and drawn after it is released, which keeps the lock short.
    for (int i = 0; i < kFilterRows; ++i) rows[i] = w.station.tabFiltri[i];
  }
  for (int i = 0; i < kFilterRows; ++i) {
    int y = rowY(i, 22);
    bool sel = i == selected;
    const Rgb& c = rowColour(sel);
    FilterRow r = rows[i];
    // While the filter edit screen is open, the selected row shows the panel's working values
    // rather than the stored ones, so changes appear before they are saved.
    if (sel && editing) r = {w.panel.filterLow, w.panel.filterHigh, w.panel.filterFlag};
    std::string cells[3] = {strprintf("%d", static_cast<int>(r.start)),
                            strprintf("%d", static_cast<int>(r.stop)), r.enabled == 1 ? "On" : "Off"};
    constexpr int kX[3] = {90, 290, 490};
    putText(fb, 8, kNumberX, y, strprintf("%i", i + 1), c);
    for (int col = 0; col < 3; ++col) {
      bool edited = sel && editing && col == w.panel.filterField;
      putText(fb, 8, kX[col], y, cells[col], edited ? kRed : c);
    }
  }
  static const char* const kMessages[4] = {" ", "FILTER MODIFIED!", "ERROR: set Start < Stop!",
                                           "NOT SAVED: Frequency Error!"};
  int state = w.panel.filterEditState;
  // States outside 1..3 show a blank line.
  putText(fb, 8, 250, 380, kMessages[state >= 1 && state <= 3 ? state : 0], kOrange);
}

void DrawFilterFilePage(Works& w) {
  FrameBuffer* fb = w.proc.fbCtx;
  putText(fb, 0, 250, 50, "FILTER LOAD FILE", kOrange);
  int n = menu::clampIndex(w.panel.usbFileCount, kUsbFilesMax + 1);
  int selected = w.panel.usbFileIdx;
  // The messages below take the colour of the last drawn row, or orange when the list is empty.
  const Rgb* last = &kOrange;  // an empty list: the page's own colour
  std::lock_guard<std::mutex> lock(w.panel.usbFilesLock);
  for (int i = 0; i < n; ++i) {
    int y = rowY(i, 30);
    last = &rowColour(i == selected);
    putText(fb, 8, kNumberX, y, strprintf("%i", i + 1), *last);
    putText(fb, 8, 90, y, w.panel.usbFiles[i].name, *last);
  }
  int state = w.panel.usbFileState;
  if (state == kUsbFormatError)
    putText(fb, 8, 50, 400, "Warning! Filter File Format Error!", *last);
  if (state == kUsbAccepted)
    putText(fb, 8, 50, 400, "Do you really want to load this new Filter File?", *last);
}

bool DrawTablePage(Works& w) {
  int ov = w.ui.overlayFlags;
  // Checked in the order band table, filter table, file list, so with several bits set only the
  // first is drawn.
  if (ov & kOverlayBandTable) {
    DrawBandTablePage(w);
  } else if (ov & kOverlayFilterTable) {
    DrawFilterTablePage(w);
  } else if (ov & kOverlayFilterFile) {
    DrawFilterFilePage(w);
  } else {
    return false;
  }
  return true;
}
