// Temperatures and fans: the fan curves, the fan decision after each status
// reply, the supervision of the two heat-sink sensors, the controller's own
// temperature and the temperature log.
#pragma once

#include <string>

#include "protection/thermal_state.h"

struct Works;

constexpr const char* kTempLogPath = "/opt/set/LOGtemp.txt";
constexpr const char* kTempLogHeader = ";TX,Temp1,Temp2,FDD,SWR\n";

// Loads fan table `kind` (FanTableKind) from its file. A missing or empty
// normal table gets the default curve; a missing or empty SSB or DIG table
// is a copy of the normal one, so the normal table is loaded first.
void ReadVentolaFile(Works& works, int kind);
// The file of a table kind.
const char* VentolaFilePath(int kind);
// One row of a fan table file; `ok` tells whether the line held a row
// proper (an empty or unreadable line still gives the row 0.0 degrees, 0 %).
VentolaRow ParseVentolaLine(const std::string& line, bool* ok = nullptr);

// The fan decision after a status reply (Linear thread).
void searchPercentVentola(Works& works);
// The temperature of the first row whose percentage is `percent`; NaN when
// no row has it.
float SearchTemperatureFromVentola(int percent, const VentolaRow* table, int rows);
// The percentage a table gives for temperature `t`.
int FanPercentFor(const VentolaRow* table, int rows, float t);

// Supervision of one sensor (Linear thread): alarm above `maximum`,
// recovery below `maximum` - Isteresi1 after an alarm, warning in between.
void GestTemperatureFunction(Works& works, int alarmCode, int recoveryCode, int warningCode,
                             float temperature, float maximum);

// Runs "my_temp" and stores the controller's temperatures (display loop).
void ReadCPUTemp(Works& works);
// Reads the output of "my_temp" into CPUTemp1 and CPUTemp2; a value that is
// not there leaves its field alone. Returns how many values were read.
int ParseCPUTemp(Works& works, const std::string& output);

// The temperature log: mode -1 deletes it, 0 appends a record, 1 appends
// the alarm record.
void LogTempFunction(Works& works, int mode);
// One record of the log, line end included, for the wall-clock text
// `dateTime` ("%Y-%m-%d %H:%M:%S").
std::string FormatTempLogRecord(Works& works, const std::string& dateTime, bool alarm);

float ConversionCelsius_to_Fahrenheit(float c);
