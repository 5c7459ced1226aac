// The search for the transceiver's CAT port among the USB serial ports.
#pragma once

#include <string>
#include <vector>

struct Works;

// The "/dev/ttyUSB*" ports present (their paths on this machine), listed by
// their number, so the highest-numbered comes last (ttyUSB10 after ttyUSB9).
std::vector<std::string> UsbSerialPorts();

// Asks the ports from the last listed to the first for their device type
// ("DT;") and takes the first that answers "DT001": 0 with the port's
// descriptor in catFD, -1 when none answers.
int VerifyCAT(Works& works);
