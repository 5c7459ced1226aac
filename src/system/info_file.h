// The service summary "/opt/set/info.txt": versions, identity and live
// values of the amplifier, in plain UTF-8 text for a technician.
#pragma once

#include <string>

struct Works;

inline constexpr const char* kInfoFilePath = "/opt/set/info.txt";

// The summary with `dateTime` ("%Y-%m-%d %H:%M:%S") as its time line.
std::string FormatInfoFile(Works& works, const std::string& dateTime);
// Writes the summary with the current local time; a file that cannot be
// written is logged and the old one stays.
void WrInfoFile(Works& works);
