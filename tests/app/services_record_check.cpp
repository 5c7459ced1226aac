// Compiled twice by the test "ServicesRecord.LeftOutServiceDoesNotCompile"
// (tests/CMakeLists.txt), never linked: as it stands it must compile; with
// LEAVE_ONE_OUT, a record without its key dispatch must not.
#include "core/services.h"

namespace {

void none(Works&) {}
int key(Works&, int, int) { return 0; }

[[maybe_unused]] const Services record{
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
#ifndef LEAVE_ONE_OUT
    .keyEvent = key,
#endif
    .SetAttenuatorLabel = none,
    .labelChanged = [](Works&, StationLabel, const char*) {},
    .RestoreWorkImage = none,
    .sendWebSockCatFrame = [](Works&, const char*, int) {},
    .sendWebSockSerParFrame = [](Works&, const uint8_t*, int) {},
    .sendWebSockSerSpectrFrame = [](Works&, const uint8_t*, int) {},
    .sendStatusFrame = none,
    .resetPlayback = none,
};

}  // namespace
