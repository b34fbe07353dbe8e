// Lengths in logical pixels, rems (16 px by default) or percent of the containing box.
#pragma once

#include <optional>

namespace vy::ui {

struct Length {
  enum class Kind { Auto, Px, Rem, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  bool is_auto() const { return kind == Kind::Auto; }
  // Pixels, or nothing when auto or a percent of an unknown base.
  std::optional<float> resolve(std::optional<float> base, float rem) const {
    switch (kind) {
      case Kind::Px:
        return value;
      case Kind::Rem:
        return value * rem;
      case Kind::Percent:
        if (base) return *base * value / 100.f;
        return std::nullopt;
      case Kind::Auto:
        return std::nullopt;
    }
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};

inline Length px(float v) {
  return {Length::Kind::Px, v};
}
inline Length rems(float v) {
  return {Length::Kind::Rem, v};
}
inline Length pct(float v) {
  return {Length::Kind::Percent, v};
}
inline Length auto_length() {
  return {};
}

}  // namespace vy::ui
