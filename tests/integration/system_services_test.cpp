// The system services against the running controller parts: the service
// summary from what the simulated board reports, and a saved address change
// that restarts the interfaces and reads the network state again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "amplink/command_link.h"
#include "app/threads.h"
#include "app/wiring.h"
#include "core/works.h"
#include "support/await.h"
#include "support/linked_board.h"
#include "system/info_file.h"
#include "system/network_settings.h"
#include "system_services.h"

namespace {

using testing_support::LinkedBoard;

TEST(SystemServices, InfoFileHoldsTheLiveValues) {
  LinkedBoard lb;
  Works& w = lb.w;
  lb.board.board().setDrive(5.0);
  w.proc.loadDone = 1;
  InitMicroCmd(w);
  lb.startLink();
  ASSERT_TRUE(LinkedBoard::waitFor([&] {
    return !w.board.boardVersion.get().empty() && !w.board.SerialNumber.get().empty() &&
           w.board.boardPowerClass == '0' && w.meas.Temp1 > 0.0f;
  }));
  WrInfoFile(w);
  lb.stopLink();
  std::string s = lb.root.read(kInfoFilePath);
  EXPECT_NE(s.find("FW ver. " + w.board.boardVersion.get() + "\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Serial Number: " + w.board.SerialNumber.get() + " \n"), std::string::npos) << s;
  EXPECT_NE(s.find("MAXPOWER: 60W\n"), std::string::npos) << s;
  // The heat sink's temperature as the board reported it.
  size_t tbrd = s.find("Tbrd:");
  ASSERT_NE(tbrd, std::string::npos) << s;
  EXPECT_GT(std::atof(s.c_str() + tbrd + 5), 0.0) << s;
  EXPECT_NE(s.find("State 0x"), std::string::npos) << s;
}

TEST(SystemServices, SavedAddressChangeRestartsAndReadsTheNetworkAgain) {
  testing_support::FreshWorks f;
  Works& w = f.w;
  w.services.StartThreadLANinfo = StartThreadLANinfo;
  auto services = std::make_shared<sim::SystemServices>();
  services->setConnection("ETH0 192.168.1.101");
  sim::AnswerSystemServices(f.root.platform(), services);
  sim::PlaceSystemFiles(f.root.root());
  ASSERT_EQ(ReadLanParam(w.sys), 0);
  // The settings screen moves to the third byte and raises it: 192.168.2.100.
  w.sys.CntIP = ModifyIP(3, w.sys.CntIP, w.sys.IP_v);
  w.sys.CntIP = ModifyIP(2, w.sys.CntIP, w.sys.IP_v);
  ASSERT_EQ(SaveLanParam(w), 0);
  EXPECT_NE(f.root.read(kInterfacesPath).find("\n    address 192.168.2.100\n"), std::string::npos);
  EXPECT_FALSE(f.root.exists("/opt/set/interfaces.tmp"));
  ASSERT_TRUE(testing_support::awaitCondition(
      [&] { return w.sys.lanText.get() == "ETH0 192.168.1.101" && w.proc.lanBusy == 0; },
      std::chrono::seconds(30)));
  JoinThread(kThDebug);
  std::vector<std::string> c = f.root.platform().commands();
  auto restart = std::find(c.begin(), c.end(), kInterfacesRestart);
  ASSERT_NE(restart, c.end());
  EXPECT_NE(std::find(restart, c.end(), "my_zarn"), c.end());
  // The interfaces restart while /opt/set is still writable.
  ASSERT_NE(restart, c.begin());
  EXPECT_EQ(*(restart - 1), "mount -o remount defaults,rw /opt/set");
  EXPECT_NE(std::find(restart, c.end(), "mount -v -n -o remount -r /opt/set"), c.end());
}

}  // namespace
