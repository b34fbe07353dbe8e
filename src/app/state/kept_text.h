#pragma once
// A text the state keeps for the screen, in both of the UI's languages: the status line's text and
// the problems summary, when their writer had both forms. A language switch then shows the other
// form at once, instead of the old language lingering until the next write.

#include <string>

namespace vy::app {

struct KeptText {
  std::string english;
  std::string russian;
  const std::string& in(bool russian_text) const { return russian_text ? russian : english; }
  friend bool operator==(const KeptText&, const KeptText&) = default;
};

// The shown text, in the other language when it is the form of `forms` in the language it was
// shown in; any other text (written since, in one form only) stays as it is.
inline bool switch_kept_text(std::string& shown, const KeptText& forms, bool russian_now) {
  if (shown != forms.in(!russian_now)) return false;
  shown = forms.in(russian_now);
  return true;
}

}  // namespace vy::app
