/*
 * Builds the controller's Services table, the function pointers through which lower subsystems
 * reach the thread starters, the link's start-up commands, key dispatch, screens, remote senders
 * and the front-panel mailbox. main hands it to the Works constructor before RunController runs,
 * and error changes go to a function that does nothing.
 */
#include "app/wiring.h"

#include "amplink/command_link.h"
#include "app/mailbox.h"
#include "app/threads.h"
#include "remote/play_ring.h"
#include "remote/senders.h"
#include "ui/key_dispatch.h"
#include "ui/key_table_main.h"
#include "ui/labels.h"
#include "ui/work_image.h"

namespace {

// The board's controller keeps no record of raised and cleared errors
// beyond the error list itself (the bench logs them).
void ignoreErrorChange(Works&, int, bool) {}

}  // namespace

const Services& ControllerServices() {
  // A function-local static, so the table is built on the first call and every caller gets the
  // same object; the designated initializers must follow the member order of Services.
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
      .resetPlayback = resetPlayback,
      .SetAtt = SetAtt,
      .CmandoTiny = CmandoTiny,
  };
  return services;
}
