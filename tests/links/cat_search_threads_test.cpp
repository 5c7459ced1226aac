// The search for the transceiver's CAT port among the USB serial ports,
// over pseudo-terminals.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cat_port.h"
#include "core/defaults.h"
#include "core/works.h"
#include "links/cat_search.h"
#include "support/fresh_works.h"

namespace {

using namespace std::chrono_literals;
using sim::CatPortKind;
using sim::CatPortSimulator;

// Counts the entries of /proc/self/fd, including "." and ".." and the directory's own descriptor;
// only the difference between two counts is used, so these extras cancel.
int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d != nullptr && readdir(d) != nullptr) ++n;
  if (d != nullptr) closedir(d);
  return n;
}

class CatSearch : public testing_support::FreshWorks, public testing::Test {
 protected:
  ~CatSearch() override {
    // A catFD left open by a successful search would outlive the test; 0 means the search left
    // none.
    if (w.trx.catFD > 0) close(w.trx.catFD);
  }
  // Puts simulated ports at /dev/ttyUSB0, 1, ... in this order.
  void plug(const std::vector<CatPortKind>& kinds) {
    for (size_t i = 0; i < kinds.size(); ++i) {
      ports.push_back(std::make_unique<CatPortSimulator>(kinds[i]));
      std::string error;
      ASSERT_TRUE(ports.back()->start(&error)) << error;
      ASSERT_TRUE(ports.back()->linkAt(port(i), &error)) << error;
    }
  }
  std::string port(size_t i) { return root.path("/dev/ttyUSB" + std::to_string(i)); }
  // Where in the trace the search opened port i (npos: never).
  size_t opened(size_t i) {
    // Comparing positions gives the order of the openings; npos is larger than any position, so a
    // port never opened compares as last.
    return root.platform().traceText().find("Opened " + port(i) + "-----");
  }
  bool asked(size_t i) {
    std::vector<std::string> c = ports[i]->commands();
    return std::find(c.begin(), c.end(), "DT;") != c.end();
  }

  std::vector<std::unique_ptr<CatPortSimulator>> ports;
};

TEST_F(CatSearch, HighestNumberedFirstAndTheFirstDT001Wins) {
  plug({CatPortKind::kTransceiver, CatPortKind::kTransceiver, CatPortKind::kOtherDevice});
  // Counted before the search, so the later check sees only what the search left open.
  const int before = openDescriptors();
  // Ports are tried from the highest number down: ttyUSB2 answers DT002; and is closed and logged,
  // ttyUSB1 answers DT001; and wins, so ttyUSB0 is never opened.
  ASSERT_EQ(VerifyCAT(w), 0);
  EXPECT_LT(opened(2), opened(1));
  EXPECT_EQ(opened(0), std::string::npos);
  EXPECT_TRUE(asked(2));
  EXPECT_TRUE(asked(1));
  EXPECT_FALSE(asked(0));
  EXPECT_TRUE(traced("received DT001; " + port(1) + "-----"));
  EXPECT_TRUE(traced("CAT serial found:  " + port(1) + "-----"));
  EXPECT_TRUE(logged("info: Cannot connect RIX using " + port(2), true));
  EXPECT_TRUE(logged("info: Received \"DT002\" " + port(2), true));
  // "DT002;" did not match and its port was closed: only catFD stays open.
  EXPECT_EQ(openDescriptors(), before + 1);
  // catFD is the winner's line.
  ASSERT_GT(w.trx.catFD, 0);
  // A write on catFD must reach ports[1]: its second command, after "DT;", is "FA;".
  ASSERT_EQ(write(w.trx.catFD, "FA;", 3), 3);
  ASSERT_TRUE(ports[1]->waitForCommands(2, 20s));
  EXPECT_EQ(ports[1]->commands().back(), "FA;");
}

TEST(CatSearchOrder, FindsTheTransceiverWhateverTheOrder) {
  std::vector<CatPortKind> kinds = {CatPortKind::kTransceiver, CatPortKind::kOtherDevice,
                                    CatPortKind::kSilent};
  // Sorting first lets next_permutation walk all 6 orders of the three kinds; each pass builds its
  // own Works and ports, so one order cannot affect the next.
  std::sort(kinds.begin(), kinds.end());
  do {
    testing_support::FreshWorks fresh;
    std::vector<std::unique_ptr<CatPortSimulator>> here;
    for (size_t i = 0; i < kinds.size(); ++i) {
      here.push_back(std::make_unique<CatPortSimulator>(kinds[i]));
      ASSERT_TRUE(here.back()->start());
      ASSERT_TRUE(here.back()->linkAt(fresh.root.path("/dev/ttyUSB" + std::to_string(i))));
    }
    // The ttyUSB number the transceiver has in this order.
    size_t rix = std::find(kinds.begin(), kinds.end(), CatPortKind::kTransceiver) - kinds.begin();
    ASSERT_EQ(VerifyCAT(fresh.w), 0) << rix;
    EXPECT_TRUE(
        fresh.traced("CAT serial found:  " + fresh.root.path("/dev/ttyUSB" + std::to_string(rix))))
        << rix;
    // Closed on each pass so that descriptors do not pile up across the 6 searches.
    close(fresh.w.trx.catFD);
  } while (std::next_permutation(kinds.begin(), kinds.end()));
}

TEST(CatSearchOrder, NoAnswerNoPort) {
  struct Case {
    const char* what;
    std::vector<CatPortKind> kinds;
    const char* traceLine;
  } cases[] = {
      {"no USB serial port", {}, "No CAT serial port found"},
      {"another device and a silent one",
       {CatPortKind::kSilent, CatPortKind::kOtherDevice},
       "CAT: Unable to open device /dev/ZARNCAT\n"},
  };
  for (const Case& c : cases) {
    testing_support::FreshWorks fresh;
    copyText(fresh.w.setup->CatPort, kDefaultCatPort);
    std::vector<std::unique_ptr<CatPortSimulator>> here;
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      here.push_back(std::make_unique<CatPortSimulator>(c.kinds[i]));
      ASSERT_TRUE(here.back()->start());
      ASSERT_TRUE(here.back()->linkAt(fresh.root.path("/dev/ttyUSB" + std::to_string(i))));
    }
    // A failed search returns -1, leaves catFD at 0 and closes every port it opened, so the count
    // is unchanged.
    const int before = openDescriptors();
    EXPECT_EQ(VerifyCAT(fresh.w), -1) << c.what;
    EXPECT_EQ(fresh.w.trx.catFD, 0) << c.what;
    EXPECT_EQ(openDescriptors(), before) << c.what;
    EXPECT_TRUE(fresh.traced(c.traceLine)) << c.what;
  }
}

// A port left open by an earlier search that no relay took is let go.
TEST_F(CatSearch, AnEarlierSearchsPortIsLetGo) {
  plug({CatPortKind::kTransceiver});
  const int before = openDescriptors();
  ASSERT_EQ(VerifyCAT(w), 0);
  // A second search on the same transceiver leaves one descriptor open, not two: the first
  // search's catFD is closed.
  ASSERT_EQ(VerifyCAT(w), 0);
  EXPECT_EQ(openDescriptors(), before + 1);
}

TEST(UsbSerialPorts, ListedByNumber) {
  testing_support::TestRoot root;
  // Written out of order, with 10 beside 2 and 9, so the list must come back in numeric order;
  // sorted as text, ttyUSB10 would come before ttyUSB2.
  for (int n : {10, 2, 0, 9, 1}) root.write("/dev/ttyUSB" + std::to_string(n), "");
  std::vector<std::string> want;
  for (int n : {0, 1, 2, 9, 10}) want.push_back(root.path("/dev/ttyUSB" + std::to_string(n)));
  EXPECT_EQ(UsbSerialPorts(), want);
}

}  // namespace
