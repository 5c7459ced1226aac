// The GPIO thread without its GPIO block: the program cannot work and ends.
#include "input/gpio_thread.h"

#include <gtest/gtest.h>

#include "support/emulation.h"
#include "support/fresh_works.h"

namespace {

TEST(GpioThread, WithoutTheBlockTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, kDeathTestStyle);
  const struct {
    plat::GpioDevice::Open how;
    int status;
  } cases[] = {{plat::GpioDevice::Open::NoDevice, 8}, {plat::GpioDevice::Open::NoMapping, 255}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          testing_support::FreshWorks f;
          f.root.gpio().failOpen(c.how);
          GPIO(f.w);
        },
        testing::ExitedWithCode(c.status), "")
        << c.status;
  }
}

}  // namespace
