#include "amplink/conversions.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/works.h"
#include "protection/temp_log.h"
#include "stand_in_services.h"
#include "support/test_root.h"

namespace {

TEST(Conversions, CalcolaWattBranchesMeetAtTheOffset) {
  struct Case {
    int32_t offset, raw;
    float k, watts;
  } cases[] = {
      {140, 70, 0.001f, 39.2f},    // linear below the offset
      {140, 860, 0.001f, 1000.f},  // square law above
      {140, 140, 0.001f, 78.4f},   // both branches give 4 k offset^2
      {140, 139, 0.001f, 77.84f}, {140, 0, 0.001f, 0.f}, {0, 0, 0.001f, 0.f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(CalcolaWatt(c.offset, c.raw, c.k), c.watts, 1e-3) << c.offset << " " << c.raw;
}

TEST(Conversions, CalcolaTempInterpolatesAndLimits) {
  struct Case {
    int32_t raw;
    float celsius;
  } cases[] = {
      {2048, 24.99f},                                // R about 10.0 kOhm
      {3000, 3.57f},                                 // between 0 and 5 degrees
      {1000, 53.28f}, {300, 95.80f}, {3500, -10.f},  // -10.99 before the limit
      {4000, -10.f},                                 // R about 421 kOhm: above the table
      {4095, -10.f},  // the divider's end: no division result to walk
      {267, 101.f},   // just over 100 degrees
      {0, 101.f},     // R 0: below the table's last entry
      {9999, 101.f},  // not a 12-bit reading: negative R
  };
  for (const Case& c : cases) EXPECT_NEAR(CalcolaTemp(c.raw), c.celsius, 0.02) << c.raw;
}

TEST(Conversions, CharToInt) {
  struct Case {
    char c;
    int v;
  } cases[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10},  {'f', 15},
               {'G', -1}, {'g', -1}, {';', -1}, {' ', -1}, {'\0', -1}, {'/', -1}};
  for (const Case& c : cases) EXPECT_EQ(charToInt(c.c), c.v) << static_cast<int>(c.c);
}

TEST(Conversions, SupplyVoltageByPowerClass) {
  testing_support::TestRoot root;
  auto w = std::make_unique<Works>(sim::StandInServices());
  struct Case {
    uint8_t powerClass, raw;
    float volts;
  } cases[] = {{'1', 255, 63.8f}, {'1', 0, 0.f}, {'0', 255, 21.6333f}, {255, 255, 21.6333f}};
  for (const Case& c : cases) {
    w->board.boardPowerClass = c.powerClass;
    EXPECT_NEAR(CalvTensVadcAmp(*w, c.raw), c.volts, 1e-3) << int(c.powerClass);
  }
}

TEST(Conversions, SwrRule) {
  struct Case {
    float fwd, refl, swr;
  } cases[] = {
      {100.f, 11.1f, 1.9992f},                       // rho about 0.333
      {100.f, 0.f, 1.f},       {0.2f, 0.6f, 100.f},  // no forward power but reflected: invalid
      {0.2f, 0.4f, 0.f},                             // nothing measured
      {0.3f, 0.6f, 100.f},                           // 0.3 W is still no forward power
      {0.f, 0.f, 0.f},         {50.f, 60.f, 100.f},  // more reflected than forward
      {100.f, 100.f, 100.f},                         // rho 1
      {100.f, 99.9f, 100.f},                         // above 100 is cut to 100
  };
  for (const Case& c : cases)
    EXPECT_NEAR(SwrFromPowers(c.fwd, c.refl), c.swr, 1e-3) << c.fwd << " " << c.refl;
}

}  // namespace
