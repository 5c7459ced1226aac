// The temperature log: a record of temperatures and power every few seconds
// while the log runs, and one at every temperature alarm.
#pragma once

#include <cstdint>
#include <string>

struct Works;

constexpr const char* kTempLogPath = "/opt/set/LOGtemp.txt";
constexpr const char* kTempLogHeader = ";TX,Temp1,Temp2,FDD,SWR\n";

// The temperature log: mode -1 deletes it, 0 appends a record, 1 appends
// the alarm record.
void LogTempFunction(Works& works, int mode);
// One record of the log, line end included, for the wall-clock text
// `dateTime` ("%Y-%m-%d %H:%M:%S").
std::string FormatTempLogRecord(Works& works, const std::string& dateTime, bool alarm);
// The local date and time in that form.
std::string wallClockText();

// Supply volts of the front-panel controller's 8-bit reading; the log
// records it and the status text shows it.
float CalvTensVadcAmp(Works& works, uint8_t raw);
