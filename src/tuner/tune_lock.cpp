#include "tuner/tune_lock.h"

#include "core/works.h"

void WaitSemaforoTuneval(Works& works) {
  while (works.SemaforoTuneval.exchange(1, std::memory_order_acquire) != 0)
    works.SemaforoTuneval.wait(1, std::memory_order_relaxed);
}

void StopSemaforoTuneval(Works& works) {
  works.SemaforoTuneval.store(0, std::memory_order_release);
  works.SemaforoTuneval.notify_all();
}
