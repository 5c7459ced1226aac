// The bad rows of one table file, logged without flooding: the first few in
// full, then one summary line for the rest.
#pragma once

#include <string>

class BadRowLog {
 public:
  static constexpr int kShown = 10;

  explicit BadRowLog(std::string file) : file_(std::move(file)) {}
  // Writes "<file>: ... and N more" when rows were left out.
  ~BadRowLog();
  BadRowLog(const BadRowLog&) = delete;
  BadRowLog& operator=(const BadRowLog&) = delete;

  // Logs one bad row at error level while fewer than kShown have been.
  void operator()(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  // Whether the next bad row is still shown (for messages of their own).
  bool showing() const { return count_ < kShown; }
  // Counts a bad row whose message the caller wrote itself.
  void count() { ++count_; }
  int total() const { return count_; }

 private:
  std::string file_;
  int count_ = 0;
};
