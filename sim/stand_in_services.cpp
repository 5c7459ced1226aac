/*
 * Builds one Services table whose entries all do nothing: void services return at once, keyEvent
 * returns 0 and SetAtt returns false.
 */
#include "stand_in_services.h"

namespace sim {

namespace {

void none(Works&) {}

}  // namespace

const Services& StandInServices() {
  // Built on the first call and shared by every caller. Being const, it must be copied before
  // entries are replaced. The designated initialisers must follow the member order of Services.
  static const Services services{
      .StartThreadRIX = none,
      .StartThreadCATserial = none,
      .StartThreadAudioWrite = none,
      .StartThreadAudioRead = none,
      .StartThreadCAT = none,
      .StartRixReadFFT = none,
      .StartThreadLANinfo = none,
      .StartThreadSoket = none,
      .StartThreadCommRemote = none,
      .ExitThreadRemote = none,
      .StartThreadLinear = none,
      .InitMicroCmd = none,
      .errorChanged = [](Works&, int, bool) {},
      .keyEvent = [](Works&, int, int) { return 0; },
      .SetAttenuatorLabel = none,
      .labelChanged = [](Works&, StationLabel, const char*) {},
      .RestoreWorkImage = none,
      .sendWebSockCatFrame = [](Works&, const char*, int) {},
      .sendWebSockSerParFrame = [](Works&, const uint8_t*, int) {},
      .sendWebSockSerSpectrFrame = [](Works&, const uint8_t*, int) {},
      .resetPlayback = none,
      .SetAtt = [](Works&) { return false; },
      .CmandoTiny = [](Works&, int) {},
  };
  return services;
}

}  // namespace sim
