// What start-up connects: the controller's services are the thread table's,
// the key dispatch and the screens', and the senders not built yet drop
// what they are given.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include "amplink/command_link.h"
#include "app/threads.h"
#include "core/works.h"
#include "support/fresh_works.h"
#include "ui/key_dispatch.h"
#include "ui/labels.h"
#include "ui/work_image.h"

namespace {

TEST(Wiring, TheControllersServicesAreItsOwnFunctions) {
  const Services& s = ControllerServices();
  EXPECT_EQ(s.keyEvent.target(), &DecodeTasto);
  EXPECT_EQ(s.StartThreadLinear.target(), &StartThreadLinear);
  EXPECT_EQ(s.StartThreadLANinfo.target(), &StartThreadLANinfo);
  EXPECT_EQ(s.InitMicroCmd.target(), &InitMicroCmd);
  EXPECT_EQ(s.SetAttenuatorLabel.target(), &SetAttenuatorLabel);
  EXPECT_EQ(s.labelChanged.target(), &LabelChanged);
  EXPECT_EQ(s.RestoreWorkImage.target(), &RestoreWorkImage);
}

TEST(Wiring, SendersNotBuiltYetLogOnceAndDrop) {
  testing_support::TestRoot root;
  auto works = std::make_unique<Works>(ControllerServices());
  Works& w = *works;
  const uint8_t data[4] = {1, 2, 3, 4};
  for (int i = 0; i < 3; ++i) {
    w.services.sendWebSockCatFrame(w, "FA;", 3);
    w.services.sendWebSockSerParFrame(w, data, 4);
  }
  EXPECT_TRUE(root.logged("CAT frame to the remote client: not built yet, dropped"));
  EXPECT_TRUE(root.logged("parameter frame to the remote client: not built yet, dropped"));
  size_t count = 0;
  for (const std::string& line : root.platform().logLines())
    if (line.find("CAT frame") != std::string::npos) ++count;
  EXPECT_EQ(count, 1u);
}

}  // namespace
