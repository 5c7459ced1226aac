// The setup file /opt/set/setup.txt and the amplifier name /opt/set/name.txt.
#pragma once

struct Works;

constexpr const char* kSetupPath = "/opt/set/setup.txt";
constexpr const char* kNamePath = "/opt/set/name.txt";

// Defaults of the record (InitGlobalVar) and of every setup field.
void initSetup(Works& works);
// initSetup, then the file; a missing file is created with the defaults.
void readSetup(Works& works);
// Writes every key back, numeric copies first converted to their fields.
void writeSetup(Works& works);
// Clamps the two temperature limits to 20.0 .. their allowed maxima.
void VerifyTemperature(Works& works);
// Reads the amplifier name; the last line read stays.
void LoadNameRIXOLM(Works& works);
