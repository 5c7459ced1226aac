// The transceiver data link ("EXT IO"): the Serial thread that reads the
// transceiver's parameter and spectrum messages in work mode 1 and answers
// in the pauses with "RX;", "TU120;TX2;" and "TQ%04i;".
#pragma once

#include <cstdint>

struct Works;

// Body of the Serial thread: opens SerPort, then reads messages while
// EnableRixLink is '1' and the controller runs.
void Serial(Works& works);

// Opens and sets SerPort; false when it cannot (with `report`, logged and
// error 25 raised; a reopen after a hang-up is quiet).
bool OpenRixPort(Works& works, bool report = true);

// The line's other side has hung up (`what` failed with `err`): its
// descriptor is closed and serFD is -1; the loss is logged once, and again
// at most once a minute for a line that comes and goes.
void rixLineLost(Works& works, const char* what, int err);
// While the line is gone: the reminder once a minute, and SerPort opened
// again every 3 s. True when it opened.
bool rixReopenWhenDue(Works& works);

// Reads exactly `count` bytes from serFD. Returns false, with what it read
// so far, when EnableRixLink drops, the controller stops or the line hangs
// up meanwhile. A silence of 1.5 s within the read raises the link time-out
// (message 3).
bool readSerialPort(Works& works, uint8_t* buffer, int count);

// Writes all `count` bytes, going on after a partial write. Gives up (false)
// on a write error (the line has hung up) or when the line takes nothing
// for 1.5 s (logged).
bool writeSerialPort(int fd, const char* buffer, int count, Works& works);

// Reads the subtype byte and the four length bytes of a message; false when
// the link stops meanwhile.
bool decodeCmdParameters(Works& works, uint8_t lengthBytes[4], uint8_t* subtype, int* length);

// One pass of the receive loop: waits a moment for a type byte (counting
// the silence into `silentMs` and raising the time-out after 1.5 s; a line
// that is gone is silent), drops a byte above 14, or handles the message it
// starts. False when the link stopped or the line hung up within a message.
bool rixReceiveStep(Works& works, int64_t& silentMs);

// Handles the body of a message whose type byte (0..14) was read: reads and
// decodes a spectrum or parameter payload, then sends the pending commands.
// The first message on a line that came back deletes error 8. False when
// the link stopped or the line hung up within the message.
bool handleRixMessage(Works& works, uint8_t type);

// Sends the commands other threads asked for, in their order: "RX;" and
// "TU120;TX2;" for the tuner, the TX-test requests, the drive power.
void sendRixPendingCommands(Works& works);

// The link time-out (message number 1, 2 or 3): error 8 and the message,
// unless errLinkTimer still holds off the last one.
void rixLinkTimeout(Works& works, int which);

// Whether the Serial thread must go on.
bool rixLinkEnabled(Works& works);
