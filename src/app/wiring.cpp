#include "app/wiring.h"

#include <atomic>

#include "amplink/command_link.h"
#include "app/threads.h"
#include "platform/platform.h"
#include "ui/key_dispatch.h"
#include "ui/labels.h"
#include "ui/work_image.h"

namespace {

// The board's controller keeps no record of raised and cleared errors
// beyond the error list itself (the bench logs them).
void ignoreErrorChange(Works&, int, bool) {}

// --- not built yet ----------------------------------------------------------
// The remote operator's frames and audio. Each logs once, the first time a
// lower layer has something for it, and drops it.

void notBuilt(std::atomic<bool>& told, const char* what) {
  if (!told.exchange(true)) logInfo("%s: not built yet, dropped", what);
}

void sendWebSockCatFrame(Works&, const char*, int) {
  static std::atomic<bool> told{false};
  notBuilt(told, "CAT frame to the remote client");
}
void sendWebSockSerParFrame(Works&, const uint8_t*, int) {
  static std::atomic<bool> told{false};
  notBuilt(told, "parameter frame to the remote client");
}
void sendWebSockSerSpectrFrame(Works&, const uint8_t*, int) {
  static std::atomic<bool> told{false};
  notBuilt(told, "spectrum frame to the remote client");
}
void sendStatusFrame(Works&) {
  static std::atomic<bool> told{false};
  notBuilt(told, "status frame to the remote client");
}
void resetPlayback(Works&) {
  static std::atomic<bool> told{false};
  notBuilt(told, "reset of the remote audio playback");
}

// ----------------------------------------------------------------------------

}  // namespace

const Services& ControllerServices() {
  static const Services services{
      .StartThreadRIX = StartThreadRIX,
      .StartThreadCATserial = StartThreadCATserial,
      .StartThreadAudioWrite = StartThreadAudioWrite,
      .StartThreadAudioRead = StartThreadAudioRead,
      .StartThreadCAT = StartThreadCAT,
      .StartRixReadFFT = StartRixReadFFT,
      .StartThreadLANinfo = StartThreadLANinfo,
      .StartThreadSoket = StartThreadSoket,
      .StartThreadCommRemote = StartThreadCommRemote,
      .ExitThreadRemote = ExitThreadRemote,
      .StartThreadLinear = StartThreadLinear,
      .InitMicroCmd = InitMicroCmd,
      .errorChanged = ignoreErrorChange,
      .keyEvent = DecodeTasto,
      .SetAttenuatorLabel = SetAttenuatorLabel,
      .labelChanged = LabelChanged,
      .RestoreWorkImage = RestoreWorkImage,
      .sendWebSockCatFrame = sendWebSockCatFrame,
      .sendWebSockSerParFrame = sendWebSockSerParFrame,
      .sendWebSockSerSpectrFrame = sendWebSockSerSpectrFrame,
      .sendStatusFrame = sendStatusFrame,
      .resetPlayback = resetPlayback,
  };
  return services;
}
