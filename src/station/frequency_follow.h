// The station follows the operating frequency: the display loop calls this
// on every frame.
#pragma once

struct Works;

// When the amplifier is not transmitting and the frequency changed (or the
// band must be applied again): sends the frequency to the board (except in
// the generic work mode), selects the receive filter, the power thresholds
// and the band row with its antenna, attenuator, tuner and drive power.
// Returns true when it applied a change.
bool FollowFrequency(Works& works);
