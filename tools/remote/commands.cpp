/*
 * Turns an operator's command name into the command word of an "ST" frame. It looks the name up in
 * a fixed table and appends the value in decimal when the entry takes one. An entry's min and max
 * give the allowed range, and min above max marks a command that takes no value.
 */
#include "commands.h"

namespace remote_client {

namespace {

struct Command {
  const char* name;
  const char* word;
  int min, max;  // of the value; min > max: no value
};

constexpr Command kCommands[] = {
    {"bank", "JQOOCCVG", 1, 0},        {"antenna", "ZARNAN", 1, 3},
    {"attenuator", "ZARNAT", 0, 3},    {"tuner_bypass", "ZARNTU0", 1, 0},
    {"tuner_reload", "ZARNTU1", 1, 0}, {"error_reset", "ZARNRE", 1, 0},
    {"reboot", "ZARNRB", 1, 0},        {"spectrum", "ZARNFT0", 0, 2},
    {"divide", "ZARNFD", 1, 99},
};

const Command* find(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

bool CommandTakesValue(const std::string& name) {
  const Command* c = find(name);
  return c != nullptr && c->min <= c->max;
}

bool CommandWord(const std::string& name, int value, std::string& word, std::string& why) {
  const Command* c = find(name);
  if (c == nullptr) {
    why = "no command named \"" + name + "\"";
    return false;
  }
  word = c->word;
  if (c->min > c->max) return true;
  if (value < c->min || value > c->max) {
    why = name + " takes " + std::to_string(c->min) + " to " + std::to_string(c->max);
    return false;
  }
  // For example, "antenna" with 2 gives "ZARNAN2", while "divide" with 100 fails with "divide
  // takes 1 to 99".
  word += std::to_string(value);
  return true;
}

}  // namespace remote_client
