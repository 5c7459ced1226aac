// The tune-value lock: held around every change of TuneVal that is followed
// by a command to the board, and around every command that reads it.
//
// SemaforoTuneval is the lock word itself: taken with an atomic exchange, so
// two threads can never both see it free; a waiter blocks on the word
// instead of polling it.
#pragma once

struct Works;

void WaitSemaforoTuneval(Works& works);
void StopSemaforoTuneval(Works& works);

// Holds the tune-value lock for one scope.
class TuneValLock {
 public:
  explicit TuneValLock(Works& works) : works_(works) { WaitSemaforoTuneval(works_); }
  ~TuneValLock() { StopSemaforoTuneval(works_); }
  TuneValLock(const TuneValLock&) = delete;
  TuneValLock& operator=(const TuneValLock&) = delete;

 private:
  Works& works_;
};
