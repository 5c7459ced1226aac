// The one place that connects the layers: the hooks through which a lower
// subsystem calls up into a higher one are installed here, at start-up.
#pragma once

struct Works;

// Installs the thread starters and the error reset's call into the
// amplifier link. The screens install their own hooks (LinkHooks,
// StationHooks) when they start.
void WireController(Works& works);
