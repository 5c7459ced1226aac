// The status reply ("ST"): flags, alarms, powers, SWR, current,
// temperatures, and the choice of the next command.
#pragma once

#include <string>

struct Works;

// `body` is the reply without its ';', at least 31 characters.
void DecodeStatusReply(Works& works, const std::string& body);
