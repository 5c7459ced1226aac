// The operator's commands, by name, as the page and the headless form take
// them, and the command word of an "ST" frame each one becomes.
#pragma once

#include <string>

namespace remote_client {

// `name` and `value`: "bank" (next memory bank), "antenna" 1..3,
// "attenuator" 0..3, "tuner_bypass", "tuner_reload", "error_reset",
// "reboot", "spectrum" 0 (EXT IO link) / 1 (USB receiver) / 2 (USB
// receiver, wide), "divide" 1..99. False with `why` for an unknown name or
// a value out of range.
bool CommandWord(const std::string& name, int value, std::string& word, std::string& why);
// Whether the command takes a value.
bool CommandTakesValue(const std::string& name);

}  // namespace remote_client
