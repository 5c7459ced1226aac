// The bench's screen page while the controller starts: the start picture
// with the loading countdown over it, then the menu background.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "display/display_fixture.h"
#include "display/font_table.h"
#include "display/text.h"
#include "png_write.h"

namespace {

using Clock = std::chrono::steady_clock;

// hfamp-bench as a child process, its standard error collected.
class BenchProcess {
 public:
  explicit BenchProcess(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 2);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      close(fds[0]);
      std::vector<char*> argv{const_cast<char*>(HFAMP_BENCH_BIN)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(HFAMP_BENCH_BIN, argv.data());
      _exit(127);
    }
    close(fds[1]);
    reader_ = std::thread([this, fd = fds[0]] {
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) {
        std::lock_guard<std::mutex> lock(m_);
        err_.append(buf, size_t(n));
      }
      close(fd);
    });
  }
  ~BenchProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  std::string stderrText() {
    std::lock_guard<std::mutex> lock(m_);
    return err_;
  }
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
  std::thread reader_;
  std::mutex m_;
  std::string err_;
};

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

std::string readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string s;
  if (f == nullptr) return s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

TEST(BenchScreen, ShowsStartCountdownThenMenuBackground) {
  testing_support::TestRoot root;
  BenchProcess bench({"--root", root.root(), "--speed", "2", "--http", "0"});

  // The address the bench prints.
  int port = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  const std::string address = "screen at http://127.0.0.1:";
  while (port == 0 && Clock::now() < deadline && bench.running()) {
    std::string err = bench.stderrText();
    size_t at = err.find(address);
    if (at != std::string::npos && err.find('/', at + address.size()) != std::string::npos)
      port = std::atoi(err.c_str() + at + address.size());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(port, 0) << bench.stderrText();

  // The frames to expect, composed here from the pictures the bench placed
  // and the fonts it put under its root.
  display_test::Display display;
  FrameBuffer* fb = display.open();
  ASSERT_NE(fb, nullptr);
  TTFLoad(kDejaVuSans, 30, 9);
  ASSERT_NE(fonts::face[9], nullptr);
  auto pictureFrame = [&](const char* name) {
    std::vector<uint8_t> rgb =
        rgbOfPng(readFile(root.path(std::string("/pictures/") + name + ".png")));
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
  pictureFrame("start");
  std::vector<std::vector<uint8_t>> countdown;
  for (int n = 10; n >= -1; --n) {
    fbSetBack(fb);
    char text[32];
    std::snprintf(text, sizeof text, "Loading ...%2d", n);
    putString(9, 300, 400, text, 255, 255, 255, fb);
    countdown.push_back(rgbOf(fb, fb->work));
  }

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
    if (shown == menu) {
      EXPECT_FALSE(countdownSeen.empty()) << "the menu background came before the countdown";
      menuSeen = true;
    }
  }
  // How many countdown frames a poll catches depends on the machine's load.
  EXPECT_FALSE(countdownSeen.empty());
  EXPECT_TRUE(menuSeen) << bench.stderrText();

  // The page itself refreshes the picture.
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("/screen.png"), std::string::npos);
}

}  // namespace
