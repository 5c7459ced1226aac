// A picture of the amplifier's screen as the bench serves it (/screen.png),
// decoded for the tests: pixels, regions compared between two pictures,
// and the picture kept among the build's artifacts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A rectangle of the screen: x0 <= x < x1, y0 <= y < y1.
struct Box {
  int x0, y0, x1, y1;
};

class ScreenPicture {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 480;

  ScreenPicture() = default;
  // Decodes the PNG; a picture of another size stays invalid.
  static ScreenPicture FromPng(const std::string& png, uint64_t number = 0);

  bool valid() const { return rgb_.size() == size_t(kWidth) * kHeight * 3; }
  // The bench's number of the picture (its X-Picture header).
  uint64_t number() const { return number_; }
  const std::string& png() const { return png_; }
  Rgb at(int x, int y) const;
  // Whether the pixels of `box` are those of `other`.
  bool sameIn(const ScreenPicture& other, const Box& box) const;
  // The pixels of exactly `colour` in `box`.
  int count(const Box& box, const Rgb& colour) const;

 private:
  std::string png_;
  std::vector<uint8_t> rgb_;
  uint64_t number_ = 0;
};

// Writes the picture as the bench served it to NAME.png in `folder` of the
// build's artifacts folder (made when missing); returns the path written,
// empty when it could not be.
std::string KeepPicture(const ScreenPicture& picture, const std::string& folder,
                        const std::string& name);

}  // namespace testing_support
