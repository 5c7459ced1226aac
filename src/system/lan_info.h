// The network-information thread: asks the information program "my_zarn"
// for the connection state and the software versions on offer, and compares
// them with the running ones.
#pragma once

#include <string>

struct Works;

// The information program; it prints the offered versions on its first line
// ("MM.mmm BBB.bbb": controller program, then board firmware) and the
// connection text on its last.
inline constexpr const char* kLanInfoProgram = "my_zarn";
inline constexpr const char* kNoConnection = "No Conn";

// Thread body: lanBusy while the program runs, then lanReadTime.
void LANInfoThread(Works& works);
// Runs the information program and applies its answer.
void ReadLANconnection(Works& works);
// Applies what the information program printed: lanText, updateAvailable,
// boardNewMajor and boardNewMinor.
void ApplyLanInfo(Works& works, const std::string& output);
