// Lengths in logical pixels, rems (16 px by default) or percent of the containing box.
#pragma once

#include <optional>

namespace vy::ui {

struct Length {
  enum class Kind { Auto, Px, Rem, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  bool is_auto() const { return kind == Kind::Auto; }
  // Pixels, or nothing when auto or a percent of an unknown base. Layout resolves a dozen lengths
  // per box, so this stays inline.
  [[gnu::always_inline]] std::optional<float> resolve(std::optional<float> base, float rem) const {
    if (kind == Kind::Px) return value;
    if (kind == Kind::Rem) return value * rem;
    if (kind == Kind::Percent && base) return *base * value / 100.f;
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
