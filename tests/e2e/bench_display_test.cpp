// The display loop on the bench: the needles follow the simulated board's
// forward power, the right meter follows the view, and a change of the
// measured frequency applies the band row on the board.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "png_write.h"
#include "support/bench_process.h"
#include "support/test_root.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::BenchProcess;
using testing_support::TestRoot;

struct Frame {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

bool decode(const std::string& png, Frame& f) {
  return sim::DecodePngRgba(png, f.width, f.height, f.rgba) && f.width == 800 && f.height == 480;
}

// The bench's screen address from its log.
int screenPort(BenchProcess& bench) {
  int port = 0;
  const std::string address = "screen and controls: http://127.0.0.1:";
  bench.awaitLog([&](const std::string& err) {
    size_t at = err.find(address);
    if (at != std::string::npos && err.find('/', at + address.size()) != std::string::npos)
      port = std::atoi(err.c_str() + at + address.size());
    return port != 0;
  });
  return port;
}

// Whether the region of the frame is the picture's own (nothing drawn over
// it there).
bool regionIs(const Frame& f, const Frame& picture, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c)
        if (f.at(x, y)[c] != picture.at(x, y)[c]) return false;
  return true;
}

// The tip of a meter's live needle: the pure red pixel farthest from its
// pivot; -1 when there is none.
int needleTipX(const Frame& f, int pivotX) {
  int best = -1;
  double far = 0;
  for (int y = 40; y <= 262; ++y)
    for (int x = pivotX - 200; x <= pivotX + 200; ++x) {
      const uint8_t* p = f.at(x, y);
      if (p[0] != 255 || p[1] != 0 || p[2] != 0) continue;
      double d = std::hypot(x - pivotX, y - 260);
      if (d > far) {
        far = d;
        best = x;
      }
    }
  return best;
}

// A new setup file starts without a view (0): the meters need a view from
// 1 to 3.
class BenchDisplay : public ::testing::Test {
 protected:
  // Starts the bench and waits for a frame of the main screen (its view's
  // picture untouched over the low end of the right meter's scale, where
  // the needle passes only below 10 W) for which
  // `wanted` holds.
  Frame mainScreen(const std::vector<std::string>& extra, const char* picture,
                   const std::function<bool(const Frame&)>& wanted) {
    bench.reset();
    // A fresh root each time: a bench leaves its serial links behind.
    runRoot = std::make_unique<testing_support::TempFolder>();
    runRoot->write("/opt/set/setup.txt", setup);
    std::vector<std::string> options = {"--root", runRoot->root(), "--speed", "20", "--http", "0"};
    options.insert(options.end(), extra.begin(), extra.end());
    bench = std::make_unique<BenchProcess>(options);
    const int port = screenPort(*bench);
    EXPECT_NE(port, 0) << bench->log();
    Frame face;
    EXPECT_TRUE(decode(runRoot->read(std::string("/pictures/") + picture + ".png"), face));
    httplib::Client client("127.0.0.1", port);
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    Frame f;
    while (Clock::now() < deadline && bench->running()) {
      auto res = client.Get("/screen.png");
      if (res && res->status == 200 && decode(res->body, f) &&
          regionIs(f, face, 420, 60, 500, 100) && wanted(f))
        return f;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no main screen on " << picture << "\n" << bench->log();
    return f;
  }

  // The setup file of the next bench.
  std::string setup = "ViewType: 1\n";
  TestRoot root{1.0};
  std::unique_ptr<testing_support::TempFolder> runRoot;
  std::unique_ptr<BenchProcess> bench;
};

// Without drive the forward needle rests at the left end; with drive it
// swings right of upright, and the value text under it changes.
TEST_F(BenchDisplay, ForwardNeedleFollowsTheBoard) {
  auto tip = [](const Frame& f) { return needleTipX(f, 210); };
  Frame idle = mainScreen({"--drive", "0"}, "img1", [&](const Frame& f) {
    return tip(f) >= 0 && tip(f) < 100;
  });
  // 20 W of drive gives more than the scale's 60 W: the needle at its end.
  Frame keyed = mainScreen({"--drive", "20"}, "img1", [&](const Frame& f) { return tip(f) > 340; });
  EXPECT_GT(tip(keyed), 340);
  EXPECT_FALSE(regionIs(idle, keyed, 180, 162, 280, 186)) << "the value text did not change";
}

// The view chooses the right meter: on view 3 it shows the 20 W of drive
// (a third of its scale); view 2 puts the SWR face behind it.
TEST_F(BenchDisplay, RightMeterFollowsTheView) {
  auto tip = [](const Frame& f) { return needleTipX(f, 590); };
  setup = "ViewType: 3\n";
  Frame input = mainScreen({"--drive", "20"}, "img1", [&](const Frame& f) {
    return tip(f) > 520 && tip(f) < 555;
  });
  EXPECT_GT(tip(input), 520);
  EXPECT_LT(tip(input), 555);
  setup = "ViewType: 2\n";
  Frame swr = mainScreen({"--drive", "0"}, "img3", [](const Frame&) { return true; });
  EXPECT_EQ(swr.width, 800u);
}

// A band change of the measured frequency: the band row's antenna,
// attenuator, receive filter, thresholds and tune memory go to the board;
// in the generic work mode the frequency itself is not sent.
TEST_F(BenchDisplay, BandChangeAppliesTheBandRow) {
  // Bank 0, where a fresh setup file starts.
  root.write("/opt/set/antenna.txt", "!Gen\n40m 7000000 7300000 1 2 0 2 2.55\n");
  root.write("/opt/set/filter.txt", "1800000 7500000 1\n13000000 15000000 1\n");
  root.write("/opt/set/atu_ant2.txt", "2116 7080000 1 2 33 44\n");
  BenchProcess b({"--root", root.root(), "--speed", "20", "--http", "0", "--trace-board", "--rf",
                  "7074000"});
  ASSERT_TRUE(b.awaitLog("Time Loading ...10..")) << b.log();
  const size_t from = b.log().find("Time Loading ...10..");
  for (const char* command : {"SA2;", "SF", "TS", "MT1"})
    EXPECT_TRUE(b.awaitLog(command, from)) << command << "\n" << b.log();
  EXPECT_EQ(b.log().find("FA0", from), std::string::npos);
}

}  // namespace
