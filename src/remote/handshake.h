// The opening handshake. The client sends seven header lines, each starting
// with its prefix exactly ("GET ", "Host: ", "Sec-WebSocket-Version: ",
// "Sec-WebSocket-Protocol: ", "Sec-WebSocket-Key: ",
// "Connection: keep-alive, Upgrade", "Upgrade: websocket"), then an empty
// line; the server answers "101 Switching Protocols" with the accept value
// of the key and the protocol "chat".
#pragma once

#include <cstdint>

struct Works;

constexpr int kClientKeyMax = 100;

// Reads the request from the socket (its receive time-out set); true when
// all of it came, with the client's key in `key`. A request that lacks a
// header waits for more until the time-out, then fails; so does one still
// unfinished at `deadlineMs` (steadyMs, remote/frame_router.h).
bool ReadHandshake(Works& works, int fd, int64_t deadlineMs, char (&key)[kClientKeyMax]);
// Sends the reply, one line at a time; false when a write fails.
bool SendHandshakeReply(int fd, const char* key);
