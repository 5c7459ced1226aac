// The calibration files: "/opt/set/config_offset.txt" with the detector
// offsets and "/opt/set/config.txt" with one row per frequency segment.
#pragma once

#include <cstddef>
#include <string>

struct Works;
struct CalRow;

// Rows the calibration table holds: a segment every 10 kHz up to 54 MHz
// and more; a bound on the memory and the log of a file that is not a
// calibration table.
constexpr size_t kCalRowsMax = 10000;

// Which coefficient SearchK returns.
enum CalCoeff : int {
  kCalFwd = 0,
  kCalRefl = 1,
  kCalPwrIn = 2,
  kCalDir = 3,
};

// Reads the offsets; a missing file gets the defaults and is written.
void LoadConfigOffsetFile(Works& works);
// Writes the three offsets.
void writeConfigOffset(Works& works);
// Reads the calibration rows; a missing file leaves the table empty.
void ReadConfigFile(Works& works);
// The coefficient for the current Frequency (built-in ones without a table,
// 1.0 outside every segment).
float SearchK(Works& works, int which);
// Index of the row whose segment holds `frequency`, or -1.
int CalSegment(const Works& works, long frequency);

// Parses one line of config.txt with the offsets of `works`. False when the
// row cannot be used (a coefficient with a zero denominator).
bool ParseCalRow(const Works& works, const std::string& line, CalRow& row, float& pointW,
                 float& pointCounts);
