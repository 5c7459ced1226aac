// The fan curves: one text file per operating mode, a row per line with a
// temperature and a fan percentage.
#include "protection/fan_table.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/works.h"
#include "platform/platform.h"
#include "protection/thermal.h"
#include "settings/bad_rows.h"
#include "settings/opt_set_file.h"

namespace {

const VentolaRow kDefaultCurve[] = {{45.0f, 70}, {50.0f, 80}, {55.0f, 100}};

// The board takes "FN" speeds of three digits, 0 .. 100 %.
constexpr float kMaxPercent = 100.0f;

const char* skipSeparators(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == ',') ++p;
  return p;
}

// A number at `p`, or nothing; `end` moves past it.
bool number(const char* p, float& value, const char** end) {
  char* e = nullptr;
  float v = std::strtof(p, &e);
  if (e == p) return false;
  *end = e;
  value = v;
  return true;
}

void logRows(const std::vector<VentolaRow>& rows, const char* fmt) {
  for (const VentolaRow& r : rows) trace(fmt, r.temperature, r.percent);
}

}  // namespace

const char* VentolaFilePath(int kind) {
  switch (kind) {
    case kFanTableSSB:
      return "/opt/set/ventolaSSB.txt";
    case kFanTableDIG:
      return "/opt/set/ventolaDIG.txt";
    default:
      return "/opt/set/ventola.txt";
  }
}

VentolaRow ParseVentolaLine(const std::string& line, bool* ok) {
  VentolaRow row;
  const char* p = skipSeparators(line.c_str());
  float t = 0.0f, pc = 0.0f;
  const char* after = p;
  // An infinite or NaN temperature would make the curve meaningless: such a
  // line reads like an unreadable one.
  bool haveT = number(p, t, &after) && std::isfinite(t);
  bool haveP = haveT && number(skipSeparators(after), pc, &after) && !std::isnan(pc);
  if (haveT) row.temperature = t;
  if (haveP) {
    // Truncated towards zero, within the speeds the board accepts.
    float clamped = pc < 0.0f ? 0.0f : (pc > kMaxPercent ? kMaxPercent : pc);
    row.percent = static_cast<int32_t>(clamped);
  }
  if (ok != nullptr) *ok = haveT && haveP;
  return row;
}

void ReadVentolaFile(Works& w, int kind) {
  if (kind < 0 || kind >= kFanTables) {
    logError("fan table %d does not exist", kind);
    return;
  }
  std::vector<VentolaRow>& table = w.thermal.tabVentola[static_cast<size_t>(kind)];
  table.clear();
  const char* path = VentolaFilePath(kind);
  std::vector<VentolaRow> rows;
  int beyond = 0;
  BadRowLog bad(path);
  bool opened = ForEachTableLine(path, [&](const std::string& line) {
    if (rows.size() >= kFanRowsMax) {
      ++beyond;
      return;
    }
    bool ok = false;
    VentolaRow r = ParseVentolaLine(line, &ok);
    if (!ok)
      bad("%s: row %d is not a temperature and a percentage, read as 0.0 0: %.40s", path,
          static_cast<int>(rows.size()) + 1, line.c_str());
    rows.push_back(r);
  });
  if (beyond > 0)
    logError("%s: more than %zu rows, %d ignored", path, kFanRowsMax, beyond);
  if (opened && rows.empty()) {
    // A table without rows would give no fan speed at all.
    logError("%s holds no rows, not used", path);
    opened = false;
  }
  if (!opened) {
    trace("Ventola File %i not FOUND!!\n", kind);
    if (kind == kFanTableNormal) {
      logError("can't open /opt/set/ventola.txt");
      table.assign(std::begin(kDefaultCurve), std::end(kDefaultCurve));
    } else {
      logError("can't open %s, the normal fan table is used", path);
      table = w.thermal.tabVentola[kFanTableNormal];
      if (table.empty()) table.assign(std::begin(kDefaultCurve), std::end(kDefaultCurve));
    }
    logRows(table, "->FAN :%.02f: %d \n");
    return;
  }
  trace("N %i row - Ventola File %i \n", static_cast<int>(rows.size()), kind);
  table = std::move(rows);
  logRows(table, "->t:%.02f: %d \n");
}

float SearchTemperatureFromVentola(int percent, const VentolaRow* table, int rows) {
  for (int i = 0; i < rows; ++i)
    if (table[i].percent == percent) return table[i].temperature;
  return NAN;
}

int FanPercentFor(const VentolaRow* table, int rows, float t) {
  if (rows <= 0) return 0;
  for (int i = 0; i + 1 < rows; ++i)
    if (table[i].temperature <= t && t < table[i + 1].temperature) return table[i].percent;
  if (t >= table[rows - 1].temperature) return table[rows - 1].percent;
  // Below the first row (or no temperature at all).
  return table[0].percent;
}
