// Supervision of the two heat-sink sensors and the controller's own
// temperature.
#pragma once

#include <string>

struct Works;

// Supervision of one sensor (Linear thread): alarm above `maximum`,
// recovery below `maximum` - Isteresi1 after an alarm, warning in between.
void GestTemperatureFunction(Works& works, int alarmCode, int recoveryCode, int warningCode,
                             float temperature, float maximum);

// Runs "my_temp" and stores the controller's temperatures (display loop).
void ReadCPUTemp(Works& works);
// Reads the output of "my_temp" into CPUTemp1 and CPUTemp2; a value that is
// not there leaves its field alone. Returns how many values were read.
int ParseCPUTemp(Works& works, const std::string& output);
