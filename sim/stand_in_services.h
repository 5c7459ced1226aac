// The services of a record that runs no controller: every service does
// nothing (a key event asks for no repeat). The tests, fuzz targets and
// benchmarks start from it and replace the services they watch or need.
#pragma once

#include "core/services.h"

namespace sim {

const Services& StandInServices();

}  // namespace sim
