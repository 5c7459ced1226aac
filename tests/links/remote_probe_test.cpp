// Whether remote operation can start: the transceiver on USB, its CAT port
// answering "DT001;", its USB audio device listed.
#include "links/remote_probe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/works.h"
#include "stand_in_services.h"
#include "support/fresh_works.h"

namespace {

// A USB serial port at /dev/ttyUSB0 that answers "DT;" with `reply`.
class CatPort {
 public:
  // Opens a pseudo-terminal pair and links the slave's name at the test root's /dev/ttyUSB0; the
  // serving thread starts only when both steps succeed, and ok() reports that.
  CatPort(testing_support::TestRoot& root, std::string reply) : reply_(std::move(reply)) {
    ok_ = openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0 &&
          symlink(ttyname(slave_), root.path("/dev/ttyUSB0").c_str()) == 0;
    if (ok_) thread_ = std::thread([this] { serve(); });
  }
  // Sets done_ before joining so the serve loop, which polls for 20 ms at a time, sees it and
  // returns; both ends are closed only after the thread stops.
  ~CatPort() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    close(master_);
    close(slave_);
  }
  bool ok() const { return ok_; }

 private:
  // Collects bytes one at a time and writes the reply whenever the last three read are "DT;"; a
  // short write ends the thread.
  void serve() {
    std::string got;
    while (!done_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char c;
      if (read(master_, &c, 1) != 1) continue;
      got += c;
      if (got.size() >= 3 && got.compare(got.size() - 3, 3, "DT;") == 0 &&
          write(master_, reply_.data(), reply_.size()) != static_cast<ssize_t>(reply_.size()))
        return;
    }
  }

  std::string reply_;
  int master_ = -1, slave_ = -1;
  bool ok_ = false;
  // Atomic because the destructor's thread writes it while serve reads it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(RemoteProbe, Results) {
  struct Case {
    const char* what;
    bool onUsb;
    const char* catReply;  // null: no USB serial port at all
    const char* audioCount;
    int want;
  } cases[] = {
      {"transceiver not on USB", false, "DT001;", "1\n", 1},
      {"no USB serial port", true, nullptr, "1\n", 2},
      {"another device answers", true, "DT002;", "1\n", 2},
      {"audio device missing", true, "DT001;", "0\n", 3},
      {"ready", true, "DT001;", "1\n", 0},
  };
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    if (c.onUsb) root.platform().setUsbDevices({{kRixUsbVendor, kRixUsbProduct}});
    std::string count = c.audioCount;
    root.platform().answer("lsusb|grep 0d8c:01af |wc -l", [count](const std::string&) {
      return plat::ShellResult{0, count};
    });
    std::unique_ptr<CatPort> port;
    if (c.catReply != nullptr) {
      port = std::make_unique<CatPort>(root, c.catReply);
      ASSERT_TRUE(port->ok()) << c.what;
    }
    auto w = testing_support::freshRecord();
    EXPECT_EQ(Find_Remote_Settings(*w), c.want) << c.what;
    // The probe keeps the CAT descriptor open only for results 0 and 3, where the port answered
    // "DT001;"; closing it here keeps it from leaking into the next case.
    bool catAnswered = c.want == 0 || c.want == 3;
    EXPECT_EQ(w->trx.catFD > 0, catAnswered) << c.what;
    if (w->trx.catFD > 0) close(w->trx.catFD);
    EXPECT_EQ(root.traced("---CAT: Unable to open device "), c.want == 2) << c.what;
  }
}

// The listing's lines are counted: two lines give 2, an empty listing with status 1 gives 0, and
// status -1 gives 0 with a pipe error traced.
TEST(RemoteProbe, AudioDevicesCountedByLine) {
  struct Case {
    plat::ShellResult listing;
    int want;
    bool pipeError;
  } cases[] = {
      {{0, "Bus 001 Device 004: ID 0d8c:01af C-Media\nBus 001 Device 005: ID 0d8c:0012 C-Media\n"},
       2,
       false},
      {{1, ""}, 0, false},
      {{-1, ""}, 0, true},
  };
  for (const Case& c : cases) {
    testing_support::TestRoot root;
    plat::ShellResult listing = c.listing;
    root.platform().answer("lsusb | grep 0d8c", [listing](const std::string&) { return listing; });
    auto w = std::make_unique<Works>(sim::StandInServices());
    EXPECT_EQ(Get_AudioRIX(*w), c.want);
    EXPECT_EQ(root.traced("Error opening pipe.\n"), c.pipeError);
    // Each listed line is traced behind a dashed prefix; the second line checks that the whole
    // listing was walked.
    if (c.want == 2) {
      EXPECT_TRUE(root.traced("----------------- Bus 001 Device 005: ID 0d8c:0012 C-Media\n"));
    }
  }
}

}  // namespace
