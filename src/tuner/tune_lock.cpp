/*
 * A lock on SemaforoTuneval: an exchange with acquire order takes it, and a release store frees it
 * and wakes the waiters.
 */
#include "tuner/tune_lock.h"

#include "core/works.h"

void WaitSemaforoTuneval(Works& works) {
  while (works.tuner.SemaforoTuneval.exchange(1, std::memory_order_acquire) != 0)
    works.tuner.SemaforoTuneval.wait(1, std::memory_order_relaxed);
}

void StopSemaforoTuneval(Works& works) {
  works.tuner.SemaforoTuneval.store(0, std::memory_order_release);
  works.tuner.SemaforoTuneval.notify_all();
}
