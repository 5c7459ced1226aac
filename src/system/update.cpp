#include "system/update.h"

#include <cstdint>
#include <cstdlib>

#include "core/command_ring.h"
#include "core/works.h"
#include "platform/platform.h"
#include "system/service.h"

namespace {

// The script's lines are read in 128-byte pieces: a longer line is cut.
constexpr size_t kLineMax = 127;
// Where the error number starts on a "ZARNE" line.
constexpr size_t kErrorNumberAt = 10;

// The error number of a "ZARNE" line. An error line always reports a
// failure: one without a positive number gives 1.
int errorNumber(const std::string& line) {
  long n = 0;
  if (line.size() > kErrorNumberAt) n = std::strtol(line.c_str() + kErrorNumberAt, nullptr, 10);
  if (n <= 0) {
    logError("update error line without its number: \"%s\"", line.substr(0, 40).c_str());
    return 1;
  }
  return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

int runScript(Works& w, const char* script) {
  plat::ShellResult r = runShell(script);
  if (!plat::shellRan(r)) {
    logError("%s cannot be started", script);
    return -1;
  }
  return ParseGetpackOutput(w, r.output);
}

}  // namespace

int ParseGetpackOutput(Works& w, const std::string& output) {
  int result = -1;
  std::string previous;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t nl = output.find('\n', pos);
    std::string line = output.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (line.size() > kLineMax) line.resize(kLineMax);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 5, "ALLOK") == 0) return 0;
    if (line.compare(0, 5, "ZARNE") == 0) {
      w.sys.updMessage.set(previous);
      result = errorNumber(line);
    }
    previous = line;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return result;
}

int ReadSystemGetpack(Works& w) { return runScript(w, kGetpackScript); }

int ReadSystemGetpack2(Works& w) { return runScript(w, kGetpack2Script); }

UpdateOutcome RunUpdateRequest(Works& w) {
  if ((w.sys.updFlags & kUpdSoftwareArmed) == 0) {
    w.ui.MessageFlags &= ~kMsgSoftwareUpdate;
    return UpdateOutcome::Refused;
  }
  if (isTransmitting(w.meas) || (w.meas.stFlags4 & kSt4WakeUp) != 0) return UpdateOutcome::Refused;
  w.ui.MessageFlags |= kMsgSoftwareUpdate;
  w.sys.updResult = 0;
  DeleteLastGoodLink(w);
  sleepMs(2000);

  bool ran = false;
  int result = 0;
  if ((w.sys.updFlags & kUpdRemoteService) != 0) {
    trace("!!!!!!!!!!!!!!!!!!!Start SERVICE AGG UI...\n");
    result = ReadSystemGetpack2(w);
    ran = true;
    w.sys.updResult = result;
    trace("!!!!!!!!!!!!!!!!!!!AGG SW SERVICE end: exit %i\n", result);
  } else if (w.sys.updateAvailable == 1) {
    trace("!!!!!!!!!!!!!!!!!!!Start AGG UI...\n");
    result = ReadSystemGetpack(w);
    ran = true;
    w.sys.updResult = result;
    trace("!!!!!!!!!!!!!!!!!!!AGG SW end: exit %i\n", result);
  }

  UpdateOutcome outcome = UpdateOutcome::Failed;
  if (!ran) {
    // Nothing was installed: no reason to restart anything.
    outcome = UpdateOutcome::NothingToRun;
  } else if (result == 0) {
    trace("!!!!!!!AGG SW Wait 5s to exit... %i\n", result);
    IncPNTIn_CMDLinear(kLinkBoardReset, w);
    sleepMs(5000);
    plat::ShellResult reboot = runShell("/sbin/reboot");
    if (reboot.status != 0) logError("/sbin/reboot failed: status %d", reboot.status);
    outcome = UpdateOutcome::Rebooting;
  }
  // The message line keeps the verdict ("Update UI error %i", "UI is
  // running last version") until the operator leaves the settings list.
  return outcome;
}
