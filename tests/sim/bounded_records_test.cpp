// The simulators' records of what they received stay bounded on a bench
// that runs for hours, as the board's exchange log does, and keep the
// latest entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bounded_log.h"
#include "front_panel_controller.h"
#include "transceiver.h"

namespace {

using namespace std::chrono_literals;

TEST(BoundedRecords, TheFrontPanelControllerKeepsItsLatestCommands) {
  sim::FrontPanelController panel;
  panel.setLogLimit(4);
  for (int n = 0; n < 50; ++n) {
    // One exchange: eight command bits, the line turned round, twelve
    // reply clocks, the line taken back.
    const uint8_t command = static_cast<uint8_t>(0x10 + n);
    panel.hostDrivesData(true);
    for (int bit = 7; bit >= 0; --bit) panel.clockFell(((command >> bit) & 1) != 0);
    panel.hostDrivesData(false);
    for (int bit = 0; bit < 12; ++bit) panel.clockFell(false);
    panel.hostDrivesData(true);
  }
  EXPECT_EQ(panel.framingErrors(), 0);
  ASSERT_GE(panel.commands().size(), 4u);
  EXPECT_LT(panel.commands().size(), 8u);
  EXPECT_EQ(panel.commands().back(), 0x10 + 49);
}

TEST(BoundedRecords, TheTransceiverKeepsItsLatestCommands) {
  sim::TransceiverSimulator trx(20.0);
  trx.setStreaming(false);
  trx.setLogLimit(3);
  std::string error;
  ASSERT_TRUE(trx.start(&error)) << error;
  int fd = open(trx.devicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int n = 0; n < 40; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "TQ%04d;", n);
    ASSERT_EQ(write(fd, text, 7), 7);
  }
  EXPECT_TRUE(trx.waitForCommands(
      [](const std::vector<std::string>& c) { return !c.empty() && c.back() == "TQ0039;"; }, 20s));
  EXPECT_GE(trx.commands().size(), 3u);
  EXPECT_LT(trx.commands().size(), 6u);
  close(fd);
  trx.stop();
}

}  // namespace
