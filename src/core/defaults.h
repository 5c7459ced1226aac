// Default values shared by the start-up values (InitGlobalVar), the factory
// reset (InitCompleteVar) and the setup file's keys when a key is missing.
// A setting whose defaults differ between those places keeps its own
// literals there.
#pragma once

#include <array>
#include <cstdint>

// Board thresholds in ADC counts (input power, forward, reflected, current),
// sent until a calibration segment gives its own.
inline constexpr std::array<int32_t, 4> kDefaultTuneThreshold{4095, 4095, 1500, 3700};

// The board's protection and generic-mode parameters.
inline constexpr int32_t kDefaultPSpar1 = 1;
inline constexpr int32_t kDefaultPSpar2 = 1000;
inline constexpr int32_t kDefaultGMpar1 = 2;
inline constexpr int32_t kDefaultGMpar2 = 100;

// Temperature limits (°C), their hysteresis and the processor's fan.
inline constexpr float kDefaultMaxTemperature = 70.0f;
inline constexpr float kDefaultMaxTemperature2 = 80.0f;
inline constexpr int32_t kDefaultMaxTempAllowed = 75;
inline constexpr int32_t kDefaultMaxTempAllowed2 = 85;
inline constexpr int32_t kDefaultIsteresi1 = 3;
inline constexpr int32_t kDefaultIsteresi2 = 1;
inline constexpr int32_t kDefaultCPUTempVentola = 80;
inline constexpr int32_t kDefaultCPUPercVentola = 70;

// Spectrum plot and the frequency counter.
inline constexpr int32_t kDefaultRefPosPlot = 10;
inline constexpr int32_t kDefaultPointDivPlot = 10;
inline constexpr int32_t kDefaultDivide = 4;
inline constexpr int32_t kDefaultFreqPeriodTime = 10;

inline constexpr int32_t kDefaultMAXbank = 3;

// Remote server and audio.
inline constexpr int16_t kDefaultTcpPort = 6666;
inline constexpr int32_t kDefaultSampleRate = 48000;
inline constexpr int32_t kDefaultSampleFormat = 2;
inline constexpr int32_t kDefaultAudioFrames = 240;  // capture and playback
inline constexpr int32_t kDefaultAudioBuffers = 10;
inline constexpr int32_t kDefaultAudioCompress = 30000;
inline constexpr const char* kDefaultServer = "127.0.0.1";
inline constexpr const char* kDefaultAudioIn = "hw:1";
inline constexpr const char* kDefaultAudioOut = "hw:1";

// Serial ports.
inline constexpr const char* kDefaultCatPort = "/dev/ZARNCAT";
inline constexpr const char* kDefaultSerPort = "/dev/ZARNSER";
inline constexpr const char* kDefaultLinPort = "/dev/ttyAMA0";
inline constexpr const char* kDefaultCatSerialPort = "/dev/ZARN817";

// Peak meter and front-panel buttons; the setup file holds the decrement
// and the long-press time in tenths.
inline constexpr int32_t kDefaultPeakMedia = 2;
inline constexpr int32_t kDefaultPeakDecrementTenths = 10;
inline constexpr int32_t kDefaultPeakDecrementTime = 1;
inline constexpr int32_t kDefaultPeakTime = 3000;  // ms
inline constexpr int32_t kDefaultLongPressTenths = 5;
