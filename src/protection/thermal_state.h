// Temperature limits, fan tables and fan state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// One step of a fan curve: from `temperature` (degrees C) up, `percent`.
struct VentolaRow {
  float temperature = 0.0f;
  int32_t percent = 0;
  bool operator==(const VentolaRow&) const = default;
};

// The fan tables by FANmode.
enum FanTableKind : int {
  kFanTableNormal = 0,
  kFanTableSSB = 1,
  kFanTableDIG = 2,
};
constexpr int kFanTables = 3;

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
  // Percent: chosen and last commanded by the heat-sink rule, what the link
  // last sent, chosen and last commanded by the controller rule.
  std::atomic<int32_t> FanSpeed{0};
  std::atomic<int32_t> FanSpeedPrev{0};
  std::atomic<int32_t> FanSpeedSent{0};
  std::atomic<int32_t> FanCpu{0};
  std::atomic<int32_t> FanCpuNow{0};
  // 1 from queuing the heat-sink fan command until the link has sent it.
  std::atomic<uint8_t> FanCmdPending{0};
  // 1: send the heat-sink fan speed on the next status reply even when it
  // has not changed (the fan mode was switched).
  std::atomic<uint8_t> FanForce{0};
  std::atomic<int32_t> CPUTempVentola{0};
  std::atomic<int32_t> CPUPercVentola{0};
  std::atomic<uint8_t> EnableLOGTemp{0};
  // The controller's own temperatures from "my_temp", degrees C.
  std::atomic<float> CPUTemp1{0.0f};
  std::atomic<float> CPUTemp2{0.0f};
  // Fan curves by FanTableKind, in file order. Built at start-up before the
  // threads run; read-only afterwards.
  std::array<std::vector<VentolaRow>, kFanTables> tabVentola;
};
