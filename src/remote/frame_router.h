// What the server does with each client frame: the login first, then the
// frames by form and tag ("CA" to the CAT port, "SC" and "PA" to the
// transceiver's EXT IO port, "ST" to the command words, "HB" and "CF"
// answered, "SO" to the playback side). Until the login nothing is acted
// on and nothing is sent.
#pragma once

#include <chrono>
#include <cstdint>

#include "remote/frame_reader.h"

struct Works;

// A client that has not logged in this long after its connection is let go.
// Counted in real time, as the socket's own time-outs are, whatever the
// bench's clock.
constexpr int64_t kLoginDeadlineMs = 10000;
inline int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

struct ClientSession {
  char peer[48] = {};
  // 1 until the first text frame (the login), 2 after it.
  int isFirst = 1;
  int64_t loginDeadlineMs = 0;
  // What has been logged once for this connection.
  bool toldEarlyFrame = false;
  bool toldNoCatPort = false;
};

// Acts on one frame; false when the connection must end.
bool RouteClientFrame(Works& works, ClientSession& session, ClientFrame& frame);
