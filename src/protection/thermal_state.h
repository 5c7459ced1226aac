// Temperature limits and fan state.
#pragma once

#include <atomic>
#include <cstdint>

struct ThermalState {
  // Limits in degrees Celsius.
  std::atomic<float> MaxTemperature{0.0f};
  std::atomic<float> MaxTemperature2{0.0f};
  std::atomic<int32_t> MaxTempAllowed{0};
  std::atomic<int32_t> MaxTempAllowed2{0};
  std::atomic<int32_t> Isteresi1{0};
  std::atomic<int32_t> Isteresi2{0};
  std::atomic<uint8_t> TempMode{0};
  std::atomic<uint8_t> FANmode{0};
  // Percent.
  std::atomic<int32_t> FanSpeed{0};
  std::atomic<int32_t> FanSpeedPrev{0};
  std::atomic<int32_t> FanSpeedSent{0};
  std::atomic<int32_t> FanCpu{0};
  std::atomic<int32_t> CPUTempVentola{0};
  std::atomic<int32_t> CPUPercVentola{0};
  std::atomic<uint8_t> EnableLOGTemp{0};
};
