// The bench's screen page while the controller starts: the start picture
// with the loading countdown over it, then the menu background and the
// main screen of the display loop.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <set>
#include <thread>

#include "display/display_fixture.h"
#include "display/font_table.h"
#include "display/text.h"
#include "png_write.h"
#include "support/bench_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// RGB bytes of a frame in the display's layout.
std::vector<uint8_t> rgbOf(const FrameBuffer* fb, const uint8_t* frame) {
  std::vector<uint8_t> rgb;
  rgb.reserve(fb->width * fb->height * 3);
  for (uint32_t off = 0; off < fb->memSize; off += 4)
    rgb.insert(rgb.end(), {frame[off + 2], frame[off + 1], frame[off]});
  return rgb;
}

std::vector<uint8_t> rgbOfPng(const std::string& png) {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba, rgb;
  if (!sim::DecodePngRgba(png, w, h, rgba) || w != 800 || h != 480) return {};
  for (size_t i = 0; i < rgba.size(); i += 4)
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

TEST(BenchScreen, ShowsStartCountdownThenMenuBackground) {
  // At full speed the countdown lasts 11 s: a poll of the page catches one of
  // its frames even on a loaded machine under a sanitizer.
  testing_support::TestRoot root;
  testing_support::BenchProcess bench({"--root", root.root(), "--speed", "1", "--http", "0"});

  // The address the bench prints.
  int port = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  const std::string address = "screen and controls: http://127.0.0.1:";
  bench.awaitLog([&](const std::string& err) {
    size_t at = err.find(address);
    if (at != std::string::npos && err.find('/', at + address.size()) != std::string::npos)
      port = std::atoi(err.c_str() + at + address.size());
    return port != 0;
  });
  ASSERT_NE(port, 0) << bench.log();

  // The frames to expect, composed here from the pictures the bench placed
  // and the fonts it put under its root.
  display_test::Display display;
  FrameBuffer* fb = display.open();
  ASSERT_NE(fb, nullptr);
  TTFLoad(kDejaVuSans, 30, 9);
  ASSERT_NE(fonts::face[9], nullptr);
  auto pictureFrame = [&](const char* name) {
    std::vector<uint8_t> rgb = rgbOfPng(root.read(std::string("/pictures/") + name + ".png"));
    EXPECT_EQ(rgb.size(), 800u * 480u * 3) << name;
    for (size_t i = 0, off = 0; i + 2 < rgb.size(); i += 3, off += 4) {
      fb->back[off] = rgb[i + 2];
      fb->back[off + 1] = rgb[i + 1];
      fb->back[off + 2] = rgb[i];
      fb->back[off + 3] = 0;
    }
    fbSetBack(fb);
    return rgbOf(fb, fb->work);
  };
  const std::vector<uint8_t> menu = pictureFrame("statusB");
  // The display loop takes over right after the menu background: its
  // frames carry the button bar (dark grey buttons, mid-grey separators).
  auto isMainScreen = [](const std::vector<uint8_t>& shown) {
    auto is = [&shown](int x, int y, uint8_t grey) {
      const size_t i = (size_t(y) * 800 + x) * 3;
      return shown[i] == grey && shown[i + 1] == grey && shown[i + 2] == grey;
    };
    return is(100, 425, 40) && is(130, 450, 120) && is(263, 450, 120) && is(799, 450, 120);
  };
  ASSERT_FALSE(isMainScreen(menu));
  pictureFrame("start");
  std::vector<std::vector<uint8_t>> countdown;
  for (int n = 10; n >= -1; --n) {
    fbSetBack(fb);
    char text[32];
    std::snprintf(text, sizeof text, "Loading ...%2d", n);
    putString(9, 300, 400, text, 255, 255, 255, fb);
    countdown.push_back(rgbOf(fb, fb->work));
  }

  ASSERT_FALSE(isMainScreen(countdown.front()));
  httplib::Client client("127.0.0.1", port);
  std::set<int> countdownSeen;
  bool menuSeen = false;
  while (!menuSeen && Clock::now() < deadline && bench.running()) {
    auto res = client.Get("/screen.png");
    if (!res || res->status != 200) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    std::vector<uint8_t> shown = rgbOfPng(res->body);
    ASSERT_FALSE(shown.empty());
    for (size_t i = 0; i < countdown.size(); ++i)
      if (shown == countdown[i]) countdownSeen.insert(10 - int(i));
    if (shown == menu || isMainScreen(shown)) {
      EXPECT_FALSE(countdownSeen.empty()) << "the menu background came before the countdown";
      menuSeen = true;
    }
  }
  // How many countdown frames a poll catches depends on the machine's load.
  EXPECT_FALSE(countdownSeen.empty());
  EXPECT_TRUE(menuSeen) << bench.log();

  // The page fetches the picture when the bench announces a new one.
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("/desk.js"), std::string::npos);
  auto script = client.Get("/desk.js");
  ASSERT_TRUE(script);
  EXPECT_NE(script->body.find("/screen.png"), std::string::npos);
  EXPECT_NE(script->body.find("/api/events"), std::string::npos);
}

}  // namespace
