/*
 * Gives bounded access to the shared parameter record under serMut. A caller that cannot take the
 * lock within about 10 ms skips its copy.
 */
#include "links/rix_params.h"

#include <cstring>

#include "core/works.h"
#include "platform/platform.h"

bool lockSerMut(Works& w) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (w.trx.serMut.try_lock()) return true;
    sleepMs(1);
  }
  logError("serMut mutex cannot be locked");
  return false;
}

void unlockSerMut(Works& w) { w.trx.serMut.unlock(); }

void getParameters(int32_t* destination, Works& w) {
  if (!lockSerMut(w)) return;
  // destination must hold the whole record, since the size of the array member sets how much is
  // copied.
  std::memcpy(destination, w.trx.RixParameters, sizeof w.trx.RixParameters);
  unlockSerMut(w);
}
