/*
 * Turns the text form of a keystroke into modifiers and a key, and back. Parsing strips modifiers
 * off the front one dash at a time, then checks that what is left is a single character or a known
 * key name.
 */
#include "ui/input.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/support/unicode.h"

namespace vy::ui {
namespace {

bool is_named_key(std::string_view k) {
  static constexpr std::array<std::string_view, 24> names{
      "escape", "enter", "tab", "backspace", "delete",   "left",  "right",  "up",
      "down",   "home",  "end", "pageup",    "pagedown", "space", "insert", "f1",
      "f2",     "f3",    "f4",  "f5",        "f6",       "f7",    "f8",     "f9"};
  if (std::find(names.begin(), names.end(), k) != names.end()) return true;
  return k == "f10" || k == "f11" || k == "f12";
}

}  // namespace

vy::Result<Keystroke> Keystroke::parse(std::string_view text) {
  Keystroke ks;
  std::string_view rest = text;
  while (true) {
    auto dash = rest.find('-');
    // A dash at the very end belongs to the key: "ctrl--" leaves "-" as the key, while "ctrl-"
    // stays whole and fails below as an unknown key.
    if (dash == std::string_view::npos || dash + 1 == rest.size()) break;  // "ctrl--" names '-'
    std::string_view part = rest.substr(0, dash);
    if (part == "ctrl")
      ks.modifiers.control = true;
    else if (part == "alt")
      ks.modifiers.alt = true;
    else if (part == "shift")
      ks.modifiers.shift = true;
    else if (part == "cmd" || part == "super" || part == "win")
      ks.modifiers.super = true;
    else
      return vy::fail("invalid keystroke \"" + std::string(text) + "\": unknown modifier \"" +
                      std::string(part) + "\"");
    rest = rest.substr(dash + 1);
  }
  if (rest.empty()) return vy::fail("invalid keystroke \"" + std::string(text) + "\": no key");
  std::string key(rest);
  bool single = false;
  {
    // One UTF-8 character?
    const vy::DecodedChar first = vy::decode_utf8_at(key, 0);
    single = first.valid && first.length == key.size();
  }
  if (!single && !is_named_key(key)) {
    return vy::fail("invalid keystroke \"" + std::string(text) + "\": unknown key \"" + key + "\"");
  }
  // Only ASCII capitals are refused here; a capital that takes several bytes in UTF-8 passes.
  if (single && key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
    return vy::fail("invalid keystroke \"" + std::string(text) + "\": keys are lower case");
  }
  ks.key = std::move(key);
  return ks;
}

// Modifiers come out in a fixed order and under one name each, so "shift-ctrl-a" gives
// "ctrl-shift-a" and "win-p" gives "cmd-p"; parsing the result yields an equal keystroke.
std::string Keystroke::to_string() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.super) out += "cmd-";
  return out + key;
}

}  // namespace vy::ui
