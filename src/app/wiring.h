// The one place that connects the layers: the services through which a
// lower subsystem calls up into a higher one.
#pragma once

#include "core/services.h"

// The controller's services: the thread table's starters, the amplifier
// link's start-up commands for the error reset, the key dispatch behind the
// front panel, the screens behind the link and the station code, and the
// remote senders (those not built yet log once and do nothing).
const Services& ControllerServices();
