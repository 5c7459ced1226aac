// The login: the client's first text frame must be the setup's pass phrase.
// Neither the pass phrase nor what a client sent is ever logged; the log
// holds the peer's address and the verdict. While the pass phrase is empty
// nobody is admitted. After a refused login the next one, from any peer, is
// answered no sooner than a wait that doubles from 1 s up to 30 s with each
// refusal in a row; a good login ends the series.
#pragma once

#include <cstdint>

struct Works;

constexpr int64_t kLoginFirstWaitMs = 1000;
constexpr int64_t kLoginLongestWaitMs = 30000;

// Waits out the refusals before, then checks `text` (`length` bytes; a zero
// byte ends it) against the pass phrase in constant time. True when it
// matches.
bool CheckLogin(Works& works, const char* peer, const uint8_t* text, int length);
