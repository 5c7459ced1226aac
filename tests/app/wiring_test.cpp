// What start-up connects: the controller's services are the thread table's,
// the key dispatch and the screens', and the remote server's senders.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include "amplink/command_link.h"
#include "app/mailbox.h"
#include "app/threads.h"
#include "core/works.h"
#include "remote/play_ring.h"
#include "remote/senders.h"
#include "ui/key_dispatch.h"
#include "ui/key_table_main.h"
#include "ui/labels.h"
#include "ui/work_image.h"

namespace {

// Each service's target() is compared with the address of the named free function. A lambda or
// other wrapper that calls the same function would not match.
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

// These checks cover the senders and playback reset that the remote side supplies, plus the
// attenuator and command entries. Each must be the function itself, not something that forwards to
// it.
TEST(Wiring, TheRemoteServicesAreTheServersOwn) {
  const Services& s = ControllerServices();
  EXPECT_EQ(s.sendWebSockCatFrame.target(), &sendWebSockCatFrame);
  EXPECT_EQ(s.sendWebSockSerParFrame.target(), &sendWebSockSerParFrame);
  EXPECT_EQ(s.sendWebSockSerSpectrFrame.target(), &sendWebSockSerSpectrFrame);
  EXPECT_EQ(s.resetPlayback.target(), &resetPlayback);
  EXPECT_EQ(s.SetAtt.target(), &SetAtt);
  EXPECT_EQ(s.CmandoTiny.target(), &CmandoTiny);
}

}  // namespace
