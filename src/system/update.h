// The software update: the update scripts, their verdict, and the update
// request of the settings menu.
#pragma once

#include <string>

struct Works;

inline constexpr const char* kGetpackScript = "/opt/RixOlm/getpack.sh";    // normal update
inline constexpr const char* kGetpack2Script = "/opt/RixOlm/getpack2.sh";  // service update

// Runs the normal (the service) update script. Returns 0 for success, the
// script's positive error number, or -1 when it ended without a verdict or
// could not be started.
int ReadSystemGetpack(Works& works);
int ReadSystemGetpack2(Works& works);

// The verdict in a script's output: a line beginning with "ALLOK" ends it
// with 0; a line beginning with "ZARNE" is an error line, its number at the
// eleventh character, and the line before it goes to updMessage.
int ParseGetpackOutput(Works& works, const std::string& output);

enum class UpdateOutcome {
  Refused,       // not armed, or the amplifier is keyed
  NothingToRun,  // no service package asked for and no newer program offered
  Failed,        // the script gave no success; updResult and updMessage say why
  Rebooting,     // success: the board was reset and the computer reboots
};

// The settings menu's software update: runs the service or the normal
// update script and, on success, resets the board and reboots.
UpdateOutcome RunUpdateRequest(Works& works);
