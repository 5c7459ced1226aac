#include "system/service.h"

#include <unistd.h>

#include <cerrno>

#include "core/works.h"
#include "platform/platform.h"
#include "settings/opt_set_file.h"

namespace {

// Removes "/opt/good" on the root file system, which is read-only but for
// this moment.
void removeRootMarker() {
  trace("**** DELETE /OPT/GOOD EXIST !!\n");
  plat::ShellResult rw = runShell("/bin/mount -o remount defaults,rw /");
  if (rw.status != 0) {
    logError("can't mount rw /opt/set/ error %d", rw.status);
    return;
  }
  // Removed directly: the path never reaches a shell. A failure still puts
  // the root back to read-only.
  if (unlink(mapPath(kRootMarkerPath).c_str()) != 0)
    logError("can't remove %s error %d", kRootMarkerPath, errno);
  sleepMs(10);
  plat::ShellResult ro = runShell("/bin/mount -o remount defaults,ro /");
  if (ro.status != 0) logError("can't mount ro /opt/set/ error %d", ro.status);
}

}  // namespace

void DeleteLastGoodLink(Works&) {
  if (access(mapPath(kRootMarkerPath).c_str(), F_OK) == 0) removeRootMarker();
  int result = RemoveOptSetFile(kSetMarkerPath) ? 0 : -1;
  trace("END AGG FW %i..\n", result);
}

void AggFWThread(Works& w) {
  // A controller closing within its first 30 s has not started well: it
  // leaves the markers for the update scheme.
  for (int i = 0; i < 30; ++i) {
    if (w.proc.running == 0) return;
    sleepMs(1000);
  }
  if (w.proc.running != 0) DeleteLastGoodLink(w);
}

void RemoteConnection(Works& w) {
  trace("launching ssh\n");
  logInfo("launching ssh");
  DeleteLastGoodLink(w);
  sleepMs(1000);
  runShell("/opt/sshshell");
  logInfo("launched ssh");
}
