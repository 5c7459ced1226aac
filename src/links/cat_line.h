// Cuts the transceiver's CAT replies into lines ending with ';'.
#pragma once

#include <cstddef>

// The longest CAT line relayed, ';' included.
constexpr int kCatLineMax = 200;

class CatLineCollector {
 public:
  // Takes one byte; true when it completed a line, which line() and
  // count() then hold (';' included) until the next byte. A line that
  // reaches 200 bytes without ';' is dropped, and so is the rest of it up
  // to its ';': no part of an over-long reply is ever passed on.
  bool feed(char c);
  const char* line() const { return buf_; }
  int count() const { return done_; }

 private:
  char buf_[kCatLineMax + 1] = {};
  int count_ = 0;
  int done_ = 0;
  bool skipping_ = false;
};
