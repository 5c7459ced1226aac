// Decoding what the transceiver streams over its data link: the length of a
// message, the parameter payload into the shared record, the spectrum into
// the trace and the re-centred spectrum for the remote client.
#pragma once

#include <cstdint>

struct Works;

// The receive buffer: no payload is longer.
constexpr int kRixPayloadMax = 2000;
// Bins of one spectrum message; the trace holds bins 85..938.
constexpr int kRixSpectrumBins = 1024;
constexpr int kRixTraceFirstBin = 85;
// The trace level of bin byte 0, given to positions a short spectrum leaves
// undefined.
constexpr float kRixTraceFloor = -192.0f;

// The four length bytes (least significant nibble first, 0x30 + nibble) as
// a number; 2000 or more is reported and read as 1999. Bytes outside
// 0x30..0x3F end the number where they stand.
int decodeRixLength(const uint8_t lengthBytes[4]);

// Decodes a parameter payload of `length` bytes into RixParameters under
// serMut; bytes past `length` count as 0 (the receive buffer is cleared).
// Nothing changes when serMut cannot be taken.
void storeParameters(Works& works, int length, const uint8_t* payload);

// Stores bins 85..938 of a spectrum payload in dB (byte - 192) into
// spectrumTrace under serMut; positions a short payload does not reach get
// the floor of the scale.
void storeFFT(Works& works, int length, const uint8_t* payload);

// The bin shift that brings the tuned frequency to the middle: the mode
// offset (entries 13, 45), the spectrum offset (entry 47), plus 85.
float rixSpectrumShift(const int32_t* parameters);
// The first payload bin of the re-centred spectrum for a shift, always
// within 0..1023.
int rixSpectrumStartBin(float shift);
// Fills `out` with 1024 payload bins from the start bin on, wrapping at the
// end; bins past `length` count as 0.
void buildRemoteSpectrum(const int32_t* parameters, int length, const uint8_t* payload,
                         uint8_t out[kRixSpectrumBins]);
