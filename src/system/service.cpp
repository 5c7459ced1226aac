#include "system/service.h"

#include "core/works.h"
#include "platform/platform.h"

void DeleteLastGoodLink(Works&) {
  // The markers of the update scheme arrive with the update service.
}

void RemoteConnection(Works& w) {
  trace("launching ssh\n");
  logInfo("launching ssh");
  DeleteLastGoodLink(w);
  sleepMs(1000);
  runShell("/opt/sshshell");
  logInfo("launched ssh");
}
