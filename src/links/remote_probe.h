// Whether remote operation can start: the transceiver on USB, its CAT port
// answering, its USB audio device present.
#pragma once

#include <cstdint>

struct Works;

// The companion transceiver's USB identifiers.
constexpr uint16_t kRixUsbVendor = 0x0483;
constexpr uint16_t kRixUsbProduct = 0x5740;

// 0 ready; 1 the transceiver is not on USB (or the USB library failed);
// 2 its CAT port did not answer; 3 its USB audio device is missing.
int Find_Remote_Settings(Works& works);
// Number of attached C-Media audio devices 0d8c:01af.
int VerifyAudioRIX(Works& works);
// Number of attached C-Media devices (vendor 0d8c).
int Get_AudioRIX(Works& works);
