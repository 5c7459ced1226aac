// What start-up connects: the front panel's keys to the key dispatch, and
// the settings menu's address entries to the network settings' numbers.
#include "app/wiring.h"

#include <gtest/gtest.h>

#include "core/works.h"
#include "support/fresh_works.h"
#include "ui/key_dispatch.h"

namespace {

class Wiring : public testing::Test, public testing_support::FreshWorks {
 protected:
  void SetUp() override { WireController(w); }

  LanAddress read(int which) {
    LanAddress a;
    EXPECT_TRUE(w.menu.menuHooks.readLanAddress(w, which, a));
    return a;
  }
};

TEST_F(Wiring, KeysGoToTheKeyDispatch) {
  EXPECT_EQ(w.input.keyEvent.load(), &DecodeTasto);
  EXPECT_TRUE(w.proc.threadStarters.StartThreadLinear.installed());
  EXPECT_TRUE(w.menu.menuHooks.SaveLanParam.installed());
  EXPECT_TRUE(w.menu.menuHooks.softwareUpdate.installed());
}

TEST_F(Wiring, TheMenuEditsTheNetworkNumbers) {
  struct Case {
    int which;
    AddrBytes SystemState::*bytes;
    std::atomic<int32_t> SystemState::*cursor;
  } cases[] = {{kLanIP, &SystemState::IP_v, &SystemState::CntIP},
               {kLanNetMask, &SystemState::NetMask_v, &SystemState::CntNetMask},
               {kLanGateway, &SystemState::Gateway_v, &SystemState::CntGateway},
               {kLanDNS, &SystemState::DNS_v, &SystemState::CntDNS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    AddrBytes& b = w.sys.*(c.bytes);
    const uint8_t start[4] = {192, 168, 1, static_cast<uint8_t>(10 + c.which)};
    for (int i = 0; i < 4; ++i) b[i] = start[i];
    w.sys.*(c.cursor) = 3;
    LanAddress a = read(c.which);
    EXPECT_TRUE(a.known);
    EXPECT_EQ(a.bytes[3], start[3]);
    EXPECT_EQ(a.cursor, 3);
    // Left moves the cursor onto the third byte, up steps that byte.
    w.menu.menuHooks.modifyLanAddress(w, c.which, 3);
    w.menu.menuHooks.modifyLanAddress(w, c.which, 2);
    a = read(c.which);
    EXPECT_EQ(a.cursor, 2);
    EXPECT_EQ(a.bytes[2], 2);
    EXPECT_EQ(b[2], 2);
  }
  // A gateway the file did not have is written once edited.
  w.sys.Gateway_none = 1;
  w.menu.menuHooks.modifyLanAddress(w, kLanGateway, 4);
  EXPECT_EQ(w.sys.Gateway_none, 1);
  w.menu.menuHooks.modifyLanAddress(w, kLanGateway, 1);
  EXPECT_EQ(w.sys.Gateway_none, 0);
  // Other numbers are nothing.
  LanAddress none = read(7);
  EXPECT_FALSE(none.known);
  w.menu.menuHooks.modifyLanAddress(w, -1, 2);
}

}  // namespace
