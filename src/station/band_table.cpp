/*
 * Reads, writes and searches the band table that GestioneAntennaAutomatica applies. A band file is
 * an optional "!" header naming the interface type, followed by one row per band. ReadBandFile
 * parses each row with table_numbers and range-checks it through frequencyField and checkOptions.
 * LoadBandTable lays the result over the previous rows, falling back to the default bands when the
 * file is missing or a limit is zero, and LoadTabConfig copies that into tabAntenna. Saving runs
 * BandTableSnapshot, then FormatBandFile, then WriteOptSetFile, and every function here that
 * touches tabAntenna holds tabAntennaLock.
 */
#include "station/band_table.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"
#include "station/station_calls.h"

namespace {

struct DefaultBand {
  const char* name;
  int32_t low;
  int32_t high;
};

// Default entry i supplies row i; InitTabAntenna and LoadBandTable take names and limits from here
// by index.
constexpr DefaultBand kDefaultBands[kBandRowsMax] = {
    {"160m", 1800000, 2000000},  {"80m", 3500000, 4000000},   {"60m", 5330500, 5450000},
    {"40m", 7000000, 7300000},   {"30m", 10100000, 10150000}, {"20m", 14000000, 14350000},
    {"17m", 18068000, 18168000}, {"15m", 21000000, 21450000}, {"12m", 24890000, 24990000},
    {"10m", 28000000, 29700000}, {"6m", 50000000, 54000000},
};

// Indexed by interface type, in the same order as the names ReadBandFile looks for. So a table of
// type 1 is written with "!Rix" and reads back as type 1.
constexpr const char* kHeaders[3] = {"!Gen\n", "!Rix\n", "!817\n"};

// The row options a file may hold; anything else would become a command
// the board cannot carry out, so it falls back to the field's default.
void checkOptions(BandRow& row, int64_t amp, int64_t ant, int64_t atu, int64_t att, double pwr) {
  // Amplifier and tuner values outside 0 to 255 become 0; for example, 300 is stored as 0 and
  // logged.
  auto byte = [](int64_t v) { return v >= 0 && v <= 255 ? static_cast<uint8_t>(v) : 0; };
  row.AmpEnable = byte(amp);
  row.Atu = byte(atu);
  // Antenna outside 0 to 3 becomes 1, and attenuator outside 0 to 3 becomes 0. Comparing the
  // stored bytes with the read values catches every substitution for the log line; for example,
  // ant 7 is stored as 1.
  row.Ant = ant >= 0 && ant <= 3 ? static_cast<uint8_t>(ant) : 1;
  row.Att = att >= 0 && att <= 3 ? static_cast<uint8_t>(att) : 0;
  if (row.Ant != ant || row.Att != att || row.AmpEnable != amp || row.Atu != atu)
    logError("band %s: option out of range (%lld %lld %lld %lld), default used", row.Band,
             static_cast<long long>(amp), static_cast<long long>(ant), static_cast<long long>(atu),
             static_cast<long long>(att));
  // Drive power is held to 0 to 5; for example, 7.5 is stored as 5.0.
  if (!(pwr >= 0.0)) pwr = 0.0;  // also NaN
  if (pwr > 5.0) pwr = 5.0;
  row.PwrIn = static_cast<float>(pwr);
}

// For example, 5000000000 does not fit 32 bits and becomes 0.
int32_t frequencyField(int64_t v, const char* band) {
  if (v < INT32_MIN || v > INT32_MAX) {
    logError("band %s: frequency %lld out of range", band, static_cast<long long>(v));
    return 0;  // a zero limit puts the defaults back
  }
  return static_cast<int32_t>(v);
}

BandRow parseBandRow(const std::string& line) {
  BandRow row{};
  size_t word = 0;
  while (word < line.size() && line[word] != ' ' && line[word] != '\t') ++word;
  size_t kept = word < 7 ? word : 7;
  std::memcpy(row.Band, line.data(), kept);
  row.Band[kept] = '\0';
  // A name longer than 7 is cut, and reading goes on after its eighth
  // character.
  size_t next = word > 7 ? 8 : word;
  const char* p = line.c_str() + (next < line.size() ? next : line.size());
  int64_t low, high, amp, ant, atu, att;
  double pwr;
  // A field that is missing or not a number reads as 0, because the readers set their output to 0
  // on failure. Limits use base 0, so "0x" hexadecimal is accepted; options use base 10, so "08"
  // reads as 8.
  table_numbers::nextInteger(p, 0, low);
  table_numbers::nextInteger(p, 0, high);
  table_numbers::nextInteger(p, 10, amp);
  table_numbers::nextInteger(p, 10, ant);
  table_numbers::nextInteger(p, 10, atu);
  table_numbers::nextInteger(p, 10, att);
  table_numbers::nextReal(p, pwr);
  row.FreqLow = frequencyField(low, row.Band);
  row.FreqHigh = frequencyField(high, row.Band);
  checkOptions(row, amp, ant, atu, att, pwr);
  return row;
}

BandRow defaultRow(int i) {
  BandRow r{};
  copyText(r.Band, kDefaultBands[i].name);
  r.FreqLow = kDefaultBands[i].low;
  r.FreqHigh = kDefaultBands[i].high;
  r.AmpEnable = 0;
  r.Ant = 1;
  r.Atu = 1;
  r.Att = 0;
  r.PwrIn = 0.0f;
  return r;
}

}  // namespace

std::string AntennaFileName(int bank) {
  if (bank >= 1 && bank < kBankFiles) return strprintf("/opt/set/antenna_b%d.txt", bank);
  return "/opt/set/antenna.txt";
}

// Each call starts from an empty table of type 1. A "!" line sets the type when its next three
// characters name one of the three types, a later header overrides an earlier one, and an unknown
// header changes nothing. Header lines never count as rows.
bool ReadBandFile(const std::string& path, BandTable& out) {
  out.count = 0;
  out.type = kIfRix;
  bool tooMany = false;
  bool opened = ForEachTableLine(path, [&](const std::string& line) {
    if (!line.empty() && line[0] == '!') {
      static const char* const kTypes[3] = {"Gen", "Rix", "817"};
      for (int t = 0; t < 3; ++t)
        if (line.compare(1, 3, kTypes[t]) == 0) out.type = t;
      return;
    }
    // A line of blanks holds no row (an editor's trailing empty line).
    if (table_numbers::blankLine(line.c_str())) return;
    // Rows past kBandRowsMax are dropped, and the flag makes the log line appear once, after the
    // whole file is read.
    if (out.count >= kBandRowsMax) {
      tooMany = true;
      return;
    }
    out.rows[out.count++] = parseBandRow(line);
  });
  if (tooMany) logError("%s: more than %d bands, the rest ignored", path.c_str(), kBandRowsMax);
  return opened;
}

std::string FormatBandFile(const BandTable& table) {
  // A type outside the three headers is written as "!Rix".
  int type = table.type >= kIfGeneric && table.type <= kIfFt817 ? table.type : kIfRix;
  std::string text = kHeaders[type];
  for (int i = 0; i < table.count && i < kBandRowsMax; ++i) {
    const BandRow& r = table.rows[i];
    char name[sizeof r.Band];
    copyText(name, r.Band);
    // One line per row, for example "40m 7000000 7300000 0 1 1 0 0.0". Power is written with one
    // decimal, so 2.37 becomes 2.4.
    text += strprintf("%s %ld %ld %i %i %i %i %2.1f\n", name, static_cast<long>(r.FreqLow),
                      static_cast<long>(r.FreqHigh), r.AmpEnable, r.Ant, r.Atu, r.Att,
                      static_cast<double>(r.PwrIn));
  }
  return text;
}

// Always leaves kBandRowsMax rows counted. With keep != 0, the amplifier, antenna, tuner,
// attenuator and power fields of each row stay as they were.
void InitTabAntenna(Works& w, int keep) {
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  for (int i = 0; i < kBandRowsMax; ++i) {
    BandRow d = defaultRow(i);
    BandRow& r = w.station.tabAntenna[i];
    if (keep == 0) {
      r = d;
    } else {
      copyText(r.Band, d.Band);
      r.FreqLow = d.FreqLow;
      r.FreqHigh = d.FreqHigh;
    }
  }
  w.station.tabAntennaNum = kBandRowsMax;
}

BandTable LoadBandTable(int bank, const BandTable& previous, bool* opened) {
  BandTable file;
  bool ok = ReadBandFile(AntennaFileName(bank), file);
  if (opened != nullptr) *opened = ok;
  BandTable t;
  if (!ok) {
    // No file: the defaults, interface type 1.
    for (int i = 0; i < kBandRowsMax; ++i) t.rows[i] = defaultRow(i);
    t.count = kBandRowsMax;
    return t;
  }
  t.type = file.type;
  t.count = file.count;
  bool zeroLimit = false;
  // The rows beyond the file keep what they held, with the amplifier off.
  for (int i = 0; i < kBandRowsMax; ++i) {
    t.rows[i] = previous.rows[i];
    t.rows[i].AmpEnable = 0;
  }
  // Only the first file.count rows come from the file, and a single zero limit among them triggers
  // the reset below for the whole table.
  for (int i = 0; i < file.count; ++i) {
    t.rows[i] = file.rows[i];
    if (file.rows[i].FreqLow == 0 || file.rows[i].FreqHigh == 0) zeroLimit = true;
  }
  if (zeroLimit) {
    // A row without limits could never be found again: names and limits go
    // back to the defaults, the options stay.
    trace("Error Reinit antenna\n");
    for (int i = 0; i < kBandRowsMax; ++i) {
      copyText(t.rows[i].Band, kDefaultBands[i].name);
      t.rows[i].FreqLow = kDefaultBands[i].low;
      t.rows[i].FreqHigh = kDefaultBands[i].high;
    }
    // After a reset all rows count, even when the file held fewer.
    t.count = kBandRowsMax;
  }
  return t;
}

int LoadTabConfig(Works& w, int bank) {
  bool opened = false;
  BandTable t = LoadBandTable(bank, BandTableSnapshot(w), &opened);
  {
    std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
    for (int i = 0; i < kBandRowsMax; ++i) w.station.tabAntenna[i] = t.rows[i];
    w.station.tabAntennaNum = t.count;
  }
  // Without a file the defaults are in place and nothing asks for the band
  // to be applied again.
  if (opened) w.op.bankLoaded = kBandApplyAgain;
  return t.type;
}

bool SaveBandTable(Works& w, int bank, BandTable table) {
  // The table's own type is replaced by ModeWorkIdx before formatting, so the header always
  // follows the current work mode.
  table.type = w.op.ModeWorkIdx;
  return WriteOptSetFile(AntennaFileName(bank), FormatBandFile(table));
}

bool SaveTabConfig(Works& w, int bank) { return SaveBandTable(w, bank, BandTableSnapshot(w)); }

// The same search as the apply step: when limits overlap, the first row in order wins, and only
// the first tabAntennaNum rows count.
int FindBandRow(Works& w, int32_t frequency) {
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  int n = w.station.tabAntennaNum;
  for (int i = 0; i < n && i < kBandRowsMax; ++i) {
    const BandRow& r = w.station.tabAntenna[i];
    if (r.FreqLow <= frequency && frequency <= r.FreqHigh) return i;
  }
  return -1;
}

BandTable BandTableSnapshot(Works& w) {
  BandTable t;
  std::lock_guard<std::mutex> lock(w.station.tabAntennaLock);
  // count is held to 0 to kBandRowsMax, yet all kBandRowsMax rows are copied, so rows past count
  // travel with the snapshot.
  t.count = w.station.tabAntennaNum;
  if (t.count < 0) t.count = 0;
  if (t.count > kBandRowsMax) t.count = kBandRowsMax;
  for (int i = 0; i < kBandRowsMax; ++i) t.rows[i] = w.station.tabAntenna[i];
  t.type = w.op.ModeWorkIdx;
  return t;
}

int32_t DrivePowerMilliwatts(float pwrIn) {
  // Zero, negative and NaN give 0. For example, 2.37 gives about 2370, truncated to 2300; 0.05
  // gives 50, truncated to 0; 9.0 is held to 5 and gives 5000.
  if (!(pwrIn > 0.0f)) return 0;
  if (pwrIn > 5.0f) pwrIn = 5.0f;
  int32_t mw = static_cast<int32_t>(pwrIn * 1000);
  return mw / 100 * 100;
}
