// The one place that connects the layers: the hooks through which a lower
// subsystem calls up into a higher one are installed here, at start-up.
#pragma once

struct Works;

// Installs the thread starters, the error reset's call into the amplifier
// link, the settings menu's network and update services, the screens' hooks
// (LinkHooks, StationHooks) and the key dispatch on the front panel.
void WireController(Works& works);
