// Straight (not premultiplied) RGBA colours, components 0..1.
#pragma once

#include <cstdint>

namespace vy::ui {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
  bool transparent() const { return a <= 0; }
  Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// 0xRRGGBB, fully opaque.
constexpr Rgba rgb(std::uint32_t hex) {
  // Each channel is a byte divided by 255: 0x336699 gives r 0.2, g 0.4, b 0.6.
  return {((hex >> 16) & 0xff) / 255.f, ((hex >> 8) & 0xff) / 255.f, (hex & 0xff) / 255.f, 1.f};
}
// 0xRRGGBBAA.
constexpr Rgba rgba(std::uint32_t hex) {
  // Alpha is the lowest byte, so all eight digits count: 0x336699 here gives r 0, g 0.2, b 0.4 and
  // alpha 0.6.
  return {((hex >> 24) & 0xff) / 255.f, ((hex >> 16) & 0xff) / 255.f, ((hex >> 8) & 0xff) / 255.f,
          (hex & 0xff) / 255.f};
}
constexpr Rgba transparent_black() {
  return {0, 0, 0, 0};
}
constexpr Rgba black() {
  return {0, 0, 0, 1};
}
constexpr Rgba white() {
  return {1, 1, 1, 1};
}

}  // namespace vy::ui
