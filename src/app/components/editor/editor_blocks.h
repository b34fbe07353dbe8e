#pragma once
// The editor's element builders: a square icon button whose label is its hover hint, a labelled
// text button, a titled card, a pill and the file name shown for a path. Plain functions of the
// drawing: they keep nothing, and an enabled button's listeners hold only a weak handle to the
// view (nothing happens once it is gone).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/assets/theme_palette.h"
#include "ui/ui.h"

namespace vy::app {

class EditorView;

// An editor operation a button runs on a left press; the view is redrawn after it.
using EditorAction = std::function<void(EditorView&, ui::Context<EditorView>&)>;

// Variants of editor_icon_button.
inline constexpr std::uint8_t kIconNeutral = 0;
inline constexpr std::uint8_t kIconPrimary = 1;
inline constexpr std::uint8_t kIconDanger = 2;  // and any larger value
// Variants of editor_text_button.
inline constexpr std::uint8_t kTextPrimary = 0;
inline constexpr std::uint8_t kTextSecondary = 1;
inline constexpr std::uint8_t kTextWarning = 2;  // and any larger value

// The button's element id is "editor-button:" followed by the hint, for lookups; a disabled
// button has no cursor, hover colours, hint or press listener. The hint goes when the pointer
// leaves the button, wherever it goes.
ui::AnyElement editor_icon_button(const ThemePalette& palette, std::string icon, std::string hint,
                                  std::uint8_t variant, bool disabled, float size, float icon_size,
                                  EditorAction handler, ui::Context<EditorView>& cx);

// A hover listener for an element that shows a hover hint: the hint goes as the pointer leaves it.
ui::Listener<bool> hint_ends_on_leave(ui::WeakEntity<EditorView> view);

ui::AnyElement editor_text_button(const ThemePalette& palette, std::string label,
                                  std::uint8_t variant, bool disabled, EditorAction handler,
                                  ui::Context<EditorView>& cx);

ui::AnyElement editor_section_card(const ThemePalette& palette, std::string title,
                                   ui::AnyElement body, bool accent);

ui::AnyElement editor_pill(const ThemePalette& palette, std::string text);

// The part after the last separator ("/" or "\"); "" for a path that ends with one.
std::string editor_file_name(std::string_view path);

// The colours an icon button is drawn in (for its variant, or disabled), palette values.
struct IconButtonColours {
  std::uint32_t border;
  std::uint32_t background;
  std::uint32_t foreground;
};
IconButtonColours icon_button_colours(const ThemePalette& palette, std::uint8_t variant,
                                      bool disabled);

}  // namespace vy::app
