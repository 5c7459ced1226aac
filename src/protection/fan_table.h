// The fan curves: one table of (degrees, percent) rows per kind, read from
// its file under /opt/set.
#pragma once

#include <cstddef>
#include <string>

#include "protection/thermal_state.h"

struct Works;

// Rows a fan table holds: far more than any curve needs, and a bound on the
// memory and the log of a file that is not a fan table.
constexpr size_t kFanRowsMax = 10000;

// Loads fan table `kind` (FanTableKind) from its file. A missing or empty
// normal table gets the default curve; a missing or empty SSB or DIG table
// is a copy of the normal one, so the normal table is loaded first.
void ReadVentolaFile(Works& works, int kind);
// The file of a table kind.
const char* VentolaFilePath(int kind);
// One row of a fan table file; `ok` tells whether the line held a row
// proper (an empty or unreadable line still gives the row 0.0 degrees, 0 %).
VentolaRow ParseVentolaLine(const std::string& line, bool* ok = nullptr);

// The temperature of the first row whose percentage is `percent`; NaN when
// no row has it.
float SearchTemperatureFromVentola(int percent, const VentolaRow* table, int rows);
// The percentage a table gives for temperature `t`.
int FanPercentFor(const VentolaRow* table, int rows, float t);
