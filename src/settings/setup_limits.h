// The setup values that go out to the amplifier board in a command, held to
// what the command's field carries.
#pragma once

struct Works;

// Called once the setup file is read: every numeric copy that a board
// command formats (antenna, frequency sensing, tune attenuator, protection
// and general parameters, fan mode) is brought into its field's range, each
// correction logged. The file's text stays as the operator wrote it until a
// save writes the held values back.
void HoldSetupLimits(Works& works);
