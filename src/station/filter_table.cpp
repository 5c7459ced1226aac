/*
 * Holds the eight-row receive filter table, loads it from and saves it to a text file, maps the
 * operating frequency to a relay bit, and runs the row editor of the filter screen. tabFiltriLock
 * guards the shared table: load and save copy it under the lock and do the file I/O outside it.
 * The editor works on panel edit values, which FilterOpenRow copies from a row and FilterEditValue
 * changes. FilterSaveRow writes them back, selects the relay again and saves the file.
 */
#include "station/filter_table.h"

#include <cstdint>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"
#include "station/station_calls.h"

namespace {

constexpr const char* kFilterComment =
    ";Fstart(hz)\tFstop         enabled   : 1= abilitata, l'ordine delle righe corrisponde al "
    "filtro di attivazione   j23 ultimo by pass (0 ,54000000)  verso esterno\n";

// Both bounds are inclusive.
bool inRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

int selectedRow(Works& w) {
  int row = w.panel.filterRow;
  // Gives -1 for a row index outside 0..kFilterRows-1.
  return row >= 0 && row < kFilterRows ? row : -1;
}

}  // namespace

FilterLine ParseFilterLine(const std::string& line) {
  FilterLine f;
  const char* p = line.c_str();
  // Each number is read only if the one before it was, so fields stops at the first missing
  // number.
  if (!table_numbers::nextInteger(p, 0, f.start)) return f;
  f.fields = 1;
  if (!table_numbers::nextInteger(p, 0, f.stop)) return f;
  f.fields = 2;
  if (!table_numbers::nextInteger(p, 10, f.enabled)) return f;
  f.fields = 3;
  return f;
}

void LoadTabFiltri(Works& w) {
  FilterRow rows[kFilterRows];
  {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    for (int i = 0; i < kFilterRows; ++i) rows[i] = w.station.tabFiltri[i];
  }
  // Rows the file does not reach keep their current edges but end up disabled.
  for (FilterRow& r : rows) r.enabled = 0;
  int n = 0;
  bool opened = ForEachTableLine(kFilterPath, [&](const std::string& line) {
    // Blank lines take no row, and lines after the eighth row are ignored.
    if (n >= kFilterRows || table_numbers::blankLine(line.c_str())) return;
    FilterLine f = ParseFilterLine(line);
    // An incomplete row is logged but still stored, with its missing numbers as 0: "7000000
    // 7200000" gives a disabled row.
    if (f.fields < 3) logError("filter file: row %d incomplete: %.40s", n, line.c_str());
    if (inRange(f.start, 0, UINT32_MAX) && inRange(f.stop, 0, UINT32_MAX) &&
        inRange(f.enabled, 0, UINT8_MAX)) {
      rows[n] = {static_cast<uint32_t>(f.start), static_cast<uint32_t>(f.stop),
                 static_cast<uint8_t>(f.enabled)};
    } else {
      logError("filter file: row %d out of range, disabled: %.40s", n, line.c_str());
      // A negative value, an edge above 32 bits or an enabled value over 255 disables the whole
      // row.
      rows[n] = {0, 0, 0};
    }
    trace("Filter %i %lld,%lld,%x\n", n, static_cast<long long>(f.start),
          static_cast<long long>(f.stop), static_cast<unsigned>(f.enabled));
    ++n;
  });
  if (!opened) trace("Filter File not FOUND!!\n");
  // The whole table is replaced in one locked step.
  std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
  for (int i = 0; i < kFilterRows; ++i) w.station.tabFiltri[i] = rows[i];
}

std::string FormatFilterFile(const FilterRow (&rows)[kFilterRows]) {
  std::string text = kFilterComment;
  for (const FilterRow& r : rows)
    text += strprintf("%lu\t\t%lu\t\t%i \n", static_cast<unsigned long>(r.start),
                      static_cast<unsigned long>(r.stop), static_cast<int>(r.enabled));
  return text;
}

bool SaveTabFiltri(Works& w) {
  trace("SaveTabFiltri \n");
  FilterRow rows[kFilterRows];
  {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    for (int i = 0; i < kFilterRows; ++i) rows[i] = w.station.tabFiltri[i];
  }
  return WriteOptSetFile(kFilterPath, FormatFilterFile(rows));
}

bool SelectFilterFromFreq(Works& w) {
  int64_t f = w.op.Frequency;
  int found = -1;
  {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    // The first enabled row holding f wins, and both ends of each range count as inside.
    for (int i = 0; i < kFilterRows && found < 0; ++i) {
      const FilterRow& r = w.station.tabFiltri[i];
      // Only an enabled value of exactly 1 selects a row; other nonzero values, up to 255, do not.
      if (r.enabled == 1 && r.start <= f && f <= r.stop) found = i;
    }
  }
  if (found >= 0) {
    // Row n sets bit n: row 2 gives 0x04. Eight rows fit in one byte.
    uint8_t relay = static_cast<uint8_t>(1u << found);
    // No change returns false, so the board gets a relay command only when the relay changes.
    if (relay == w.thresh.relayByte) return false;
    w.thresh.relayByte = relay;
    trace(">>>>>>>>>>>>>>> SET FILTER: %i!!\n", found + 1);
    return true;
  }
  // When no row matches, every relay is off (0).
  if (w.thresh.relayByte == 0) return false;
  w.thresh.relayByte = 0;
  trace(">>>>>>>>>>>>>>> SET NESSUN FILTER!!\n");
  return true;
}

void SetFilterFromfreq(Works& w) {
  if (SelectFilterFromFreq(w)) station::queueCommand(w, kLinkRelays);
}

void EnDisFilter(Works& w, int enabled) {
  int row = selectedRow(w);
  if (row < 0) return;
  {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    w.station.tabFiltri[row].enabled = static_cast<uint8_t>(enabled);
  }
  // The relay is selected again before saving, so a disabled row stops being used at once.
  SetFilterFromfreq(w);
  SaveTabFiltri(w);
}

void FilterSelectRow(Works& w, int delta) {
  // Only the sign of delta counts. From row 0 with -1, (0 - 1) % 8 is -1, which becomes 7; from
  // row 7 with +1 the result is 0.
  int row = (w.panel.filterRow + (delta < 0 ? -1 : 1)) % kFilterRows;
  w.panel.filterRow = row < 0 ? row + kFilterRows : row;
  w.panel.filterField = 0;
  w.panel.filterStepIdx = 0;
}

void FilterNextField(Works& w) {
  int field = w.panel.filterField + 1;
  w.panel.filterField = field > 2 || field < 0 ? 0 : field;
}

void FilterNextStep(Works& w) {
  int step = w.panel.filterStepIdx + 1;
  w.panel.filterStepIdx = step > 3 || step < 0 ? 0 : step;
}

void FilterOpenRow(Works& w) {
  int row = selectedRow(w);
  if (row < 0) return;
  w.panel.filterEditState = kFilterEditing;
  std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
  w.panel.filterLow = w.station.tabFiltri[row].start;
  w.panel.filterHigh = w.station.tabFiltri[row].stop;
  w.panel.filterFlag = w.station.tabFiltri[row].enabled;
}

void FilterEditValue(Works& w, bool up) {
  int idx = w.panel.filterStepIdx;
  // A step index out of range falls back to the first step.
  uint32_t step = StepFilterVal[idx >= 0 && idx < 4 ? idx : 0];
  // Edges stay within 0 .. 4294967295: down stops at 0, up at the top.
  auto move = [&](std::atomic<uint32_t>& edge) {
    uint32_t v = edge;
    if (up)
      edge = v > UINT32_MAX - step ? UINT32_MAX : v + step;
    else
      edge = v < step ? 0 : v - step;
  };
  w.panel.filterEditState = kFilterEditing;
  switch (w.panel.filterField.load()) {
    case 0:
      move(w.panel.filterLow);
      break;
    case 1:
      move(w.panel.filterHigh);
      break;
    case 2:
      // Toggles 1 to 0; any other value becomes 1.
      w.panel.filterFlag = w.panel.filterFlag == 1 ? 0 : 1;
      break;
    default:
      break;
  }
  // Every edit sets the editing state first, so an edit that puts start back at or below stop
  // clears this mark.
  if (w.panel.filterLow > w.panel.filterHigh) w.panel.filterEditState = kFilterStartAboveStop;
}

void FilterSaveRow(Works& w) {
  int row = selectedRow(w);
  // A save is refused when no row is selected or the state is at or above kFilterStartAboveStop.
  if (row < 0 || w.panel.filterEditState >= kFilterStartAboveStop) {
    w.panel.filterEditState = kFilterSaveRefused;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(w.station.tabFiltriLock);
    w.station.tabFiltri[row] = {w.panel.filterLow, w.panel.filterHigh, w.panel.filterFlag};
  }
  SetFilterFromfreq(w);
  SaveTabFiltri(w);
  w.panel.filterEditState = kFilterSaved;
}
