// Temperatures and fans: the fan curves, the fan decision after each status
// reply, the supervision of the two heat-sink sensors, the controller's own
// temperature and the temperature log.
#pragma once

#include "protection/fan_control.h"
#include "protection/fan_table.h"
#include "protection/temp_log.h"
#include "protection/temperature.h"
