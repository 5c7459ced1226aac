/*
 * Loads the detector offsets and the calibration table from two text files and returns the
 * coefficient for the current frequency. ParseCalRow turns each row's watt and count points into
 * coefficients, k = W / (offset + counts)^2, using the offsets held in w at that moment, so
 * LoadConfigOffsetFile has to run before ReadConfigFile. Rows are gathered in a local vector and
 * moved into calTab only after the whole file has been read. SearchK finds the row through
 * CalSegment, which closes each segment at the freqLow of the next row.
 */
#include "station/calibration.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/bad_rows.h"
#include "settings/opt_set_file.h"

namespace {

constexpr const char* kOffsetPath = "/opt/set/config_offset.txt";
constexpr const char* kConfigPath = "/opt/set/config.txt";

// Coefficients used while no table is loaded.
constexpr float kBuiltinK[] = {5.156579e-06f, 3.3262754e-06f, 5.5078103e-06f, -0.007f};

// Reads the numbers of a row one after another, the way a scanf series
// does: each conversion skips white space and stops where the number ends;
// the first text that is no number ends the row, the rest stay 0.
class NumberReader {
 public:
  explicit NumberReader(const char* text) : p_(text) {}

  unsigned long nextUnsigned() {
    // After one failed conversion, every later call returns 0 without reading.
    if (done_) return 0;
    char* end = nullptr;
    errno = 0;
    // Base 0: a 0x prefix reads as hexadecimal and a leading 0 as octal.
    unsigned long v = std::strtoul(p_, &end, 0);
    return finish(end) ? v : 0;
  }
  float nextFloat() {
    if (done_) return 0;
    char* end = nullptr;
    float v = std::strtof(p_, &end);
    return finish(end) ? v : 0;
  }
  int32_t nextInt() {
    if (done_) return 0;
    char* end = nullptr;
    long v = std::strtol(p_, &end, 10);
    if (!finish(end)) return 0;
    // Clamps values that fit a 64-bit long but not int32: 5000000000 reads as 2147483647.
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
  }

 private:
  bool finish(char* end) {
    // No characters were consumed, so the text here is not a number and the row ends.
    if (end == p_) {
      done_ = true;
      return false;
    }
    p_ = end;
    return true;
  }
  const char* p_;
  bool done_ = false;
};

// watts / (offset + counts)^2 in single precision; false for a zero
// denominator, which would make the coefficient infinite.
bool coefficient(float watts, int32_t offset, float counts, float& k) {
  float d = static_cast<float>(offset) + counts;
  float d2 = d * d;
  // A non-finite d2 means the sum overflowed when squared; it is rejected before the division.
  if (d2 == 0.0f || !std::isfinite(d2)) return false;
  // With watts 100, offset 140 and counts 860: d = 1000, d2 = 1e6, k = 1e-4.
  k = watts / d2;
  return std::isfinite(k);
}

bool readOffset(const std::string& line, const char* key, std::atomic<int32_t>& field) {
  size_t n = std::strlen(key);
  // A line that does not start with key returns false, so the caller tries the next key.
  if (line.compare(0, n, key) != 0) return false;
  const char* text = line.c_str() + n;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 0);
  // A matching key with a bad value still returns true, so no other key is tried, and the field
  // keeps its value from the reset.
  if (end == text) {
    logError("config_offset.txt: no value in \"%s\"", line.c_str());
    return true;
  }
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) {
    logError("config_offset.txt: value out of range in \"%s\"", line.c_str());
    return true;
  }
  field = static_cast<int32_t>(v);
  return true;
}

}  // namespace

void writeConfigOffset(Works& w) {
  std::string text =
      strprintf("KostPWRIN: %i\nKostFORW: %i\nKostREFL: %i\n", w.cal.KostPWRIN.load(),
                w.cal.KostFORW.load(), w.cal.KostREFL.load());
  WriteOptSetFile(kOffsetPath, text);
}

void LoadConfigOffsetFile(Works& w) {
  // Reset first, so a key missing from the file leaves 0 instead of an old value.
  w.cal.KostPWRIN = 0;
  w.cal.KostFORW = 0;
  w.cal.KostREFL = 0;
  FileRead outcome = FileRead::Read;
  bool opened = ForEachLine(kOffsetPath, 99, [&](const std::string& line) {
    if (readOffset(line, "KostPWRIN: ", w.cal.KostPWRIN))
      trace("************ KostPWRIN: %i\n", w.cal.KostPWRIN.load());
    else if (readOffset(line, "KostFORW: ", w.cal.KostFORW))
      trace("************ KostFORW: %i\n", w.cal.KostFORW.load());
    else if (readOffset(line, "KostREFL: ", w.cal.KostREFL))
      trace("************ KostREFL: %i\n", w.cal.KostREFL.load());
  }, &outcome);
  // An opened file is used as it is, even if it set none of the offsets.
  if (opened) return;
  w.cal.KostPWRIN = 150;
  w.cal.KostFORW = 140;
  w.cal.KostREFL = 100;
  // Only a file that is not there is created; one that cannot be read keeps
  // the offsets measured for this board.
  if (outcome == FileRead::Missing) writeConfigOffset(w);
}

bool ParseCalRow(const Works& w, const std::string& line, CalRow& row, float& pointW,
                 float& pointCounts) {
  NumberReader in(line.c_str());
  // Reset so that every field after the first failed number stays 0.
  row = CalRow{};
  row.freqLow = static_cast<uint32_t>(in.nextUnsigned());
  row.freqHigh = static_cast<uint32_t>(in.nextUnsigned());
  float fwdW = in.nextFloat();
  float fwdCounts = in.nextFloat();
  float reflW = in.nextFloat();
  float reflCounts = in.nextFloat();
  pointW = in.nextFloat();
  pointCounts = in.nextFloat();
  row.kDir = in.nextFloat();
  row.thrPwrIn = in.nextFloat();
  row.thrCurrent = in.nextFloat();
  row.thrRefl = in.nextFloat();
  row.thrFwd = in.nextFloat();
  // The trailing integers go to fields 10, 15, 11, 16, 12, 17, 13, 18, 14,
  // 19, 20 in this order.
  static constexpr int kExtraSlot[11] = {0, 5, 1, 6, 2, 7, 3, 8, 4, 9, 10};
  // Eleven integers are spread over extra in the order of kExtraSlot; once a read fails, the rest
  // come back as 0.
  for (int slot : kExtraSlot) row.extra[slot] = in.nextInt();
  // Evaluation stops at the first failure, leaving the later coefficients at 0, but the caller
  // then drops the row.
  return coefficient(fwdW, w.cal.KostFORW, fwdCounts, row.kFwd) &&
         coefficient(reflW, w.cal.KostREFL, reflCounts, row.kRefl) &&
         coefficient(pointW, w.cal.KostPWRIN, pointCounts, row.kPwrIn);
}

void ReadConfigFile(Works& w) {
  // The count stays 0 when the file cannot be opened.
  w.cal.calRows = 0;
  std::vector<CalRow> rows;
  std::string rowLines;  // traced after the count
  int lineNo = 0;
  int beyond = 0;
  BadRowLog bad("config.txt");
  // Lines longer than the reader's 255 characters are cut, never split
  // into a second row.
  bool opened = ForEachLine(kConfigPath, 255, [&](const std::string& line) {
    ++lineNo;
    // Comment lines add no row but still advance lineNo, so the messages give file line numbers.
    if (!line.empty() && line[0] == ';') return;
    // Lines past kCalRowsMax are only counted, for one message after the read.
    if (rows.size() >= kCalRowsMax) {
      ++beyond;
      return;
    }
    CalRow row;
    float pointW = 0, pointCounts = 0;
    if (!ParseCalRow(w, line, row, pointW, pointCounts)) {
      bad("config.txt line %d: calibration point with a zero denominator, row skipped", lineNo);
      return;
    }
    rowLines += strprintf(
        "->%u,%u,%02.07f,%02.07f,%02.07f,%02.07f (%02.02f,%02.02f) Soglie: PWIN %02.01f, "
        "Corrente: %02.01f, REFL: %02.01f, FWD: %02.01f\n",
        row.freqLow, row.freqHigh, row.kFwd, row.kRefl, row.kPwrIn, row.kDir, pointW, pointCounts,
        row.thrPwrIn, row.thrCurrent, row.thrRefl, row.thrFwd);
    rows.push_back(row);
  });
  if (beyond > 0)
    logError("config.txt: more than %zu rows, %d ignored", kCalRowsMax, beyond);
  if (!opened) {
    trace("Config File not FOUND!!");
    logError("can't open /opt/set/config.txt");
    w.cal.calTab.clear();
    return;
  }
  // The count comes first, then one line per row.
  trace("N row Config File %d \n", static_cast<int>(rows.size()));
  if (!rowLines.empty()) trace("%s", rowLines.c_str());
  w.cal.calTab = std::move(rows);
  w.cal.calRows = static_cast<int32_t>(w.cal.calTab.size());
}

int CalSegment(const Works& w, long frequency) {
  int rows = w.cal.calRows;
  // Clamps calRows to the vector size, so indexing never runs past calTab.
  if (rows > static_cast<int>(w.cal.calTab.size())) rows = static_cast<int>(w.cal.calTab.size());
  // The last row only closes the segment before it. With rows at 1800000, 3500000 and 7000000 Hz,
  // 3600000 gives 1, while 7100000 and 1000000 give -1. The first matching row wins, so this
  // expects freqLow to ascend.
  for (int i = 0; i + 1 < rows; ++i) {
    if (static_cast<long>(w.cal.calTab[i].freqLow) <= frequency &&
        frequency < static_cast<long>(w.cal.calTab[i + 1].freqLow))
      return i;
  }
  return -1;
}

float SearchK(Works& w, int which) {
  if (w.cal.calRows <= 0) {
    // With no table, indexes 0..3 get the built-in coefficients and any other index gets 1.0.
    if (which >= 0 && which < 4) return kBuiltinK[which];
    return 1.0f;
  }
  int i = CalSegment(w, w.op.Frequency);
  if (i < 0) return 1.0f;
  const CalRow& r = w.cal.calTab[i];
  switch (which) {
    case kCalFwd:
      return r.kFwd;
    case kCalRefl:
      return r.kRefl;
    case kCalPwrIn:
      return r.kPwrIn;
    case kCalDir:
      return r.kDir;
    default:
      return 1.0f;
  }
}
