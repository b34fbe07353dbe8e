/*
 * Checks how key text is parsed into a Keystroke and how a KeyMap picks the action for one. bind()
 * takes a batch of keystroke, action and context and reports failure through its result; match()
 * takes a keystroke and the stack of contexts, outermost first. An empty context makes a binding
 * that applies anywhere, as the last resort.
 */
#include "ui/keymap.h"

#include <gtest/gtest.h>

using namespace vy::ui;

TEST(Keystroke, ParsesModifiersAndKeys) {
  struct Row {
    const char* text;
    Modifiers mods;
    const char* key;
  } rows[] = {
      {"ctrl-shift-tab", {.control = true, .shift = true}, "tab"},
      {"cmd-p", {.super = true}, "p"},
      {"alt-j", {.alt = true}, "j"},
      {"escape", {}, "escape"},
      {"shift-left", {.shift = true}, "left"},
      {"backspace", {}, "backspace"},
      {"home", {}, "home"},
      {"ctrl--", {.control = true}, "-"},
      {"ctrl-`", {.control = true}, "`"},
      {"f5", {}, "f5"},
  };
  // "ctrl--" is the awkward row: its key is the dash itself, so dashes cannot all be taken as
  // separators.
  for (const auto& r : rows) {
    auto ks = Keystroke::parse(r.text);
    ASSERT_TRUE(ks) << r.text << ": " << ks.error().message();
    EXPECT_EQ(ks->modifiers, r.mods) << r.text;
    EXPECT_EQ(ks->key, r.key) << r.text;
  }
  EXPECT_EQ(Keystroke::parse("ctrl-shift-tab")->to_string(), "ctrl-shift-tab");
}

TEST(Keystroke, RejectsMalformedText) {
  // In turn: nothing at all, a modifier without a key, an unknown modifier, a capital where shift
  // should be spelled out, an unknown key name, and two modifiers without a key.
  for (const char* bad : {"", "ctrl-", "hyper-a", "ctrl-A", "enterr", "ctrl-shift-"}) {
    EXPECT_FALSE(Keystroke::parse(bad)) << bad;
  }
}

TEST(KeyMap, AFailingKeystrokeAddsNothing) {
  KeyMap map;
  // The first entry is valid by itself, so an empty map afterwards shows that the batch is taken
  // whole or not at all.
  auto st = map.bind({{"ctrl-a", "x::A", ""}, {"ctrl-nope", "x::B", ""}});
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("ctrl-nope"), std::string::npos);
  EXPECT_TRUE(map.bindings().empty());
}

TEST(KeyMap, DeepestContextWinsThenContextFree) {
  KeyMap map;
  ASSERT_TRUE(map.bind({{"escape", "workspace::CloseModal", ""},
                        {"escape", "vy_text_input::Dismiss", "VyTextInput"},
                        {"enter", "panel::Confirm", "Panel"},
                        {"enter", "vy_text_input::Submit", "VyTextInput"},
                        {"ctrl-s", "workspace::Save", ""}}));
  auto esc = *Keystroke::parse("escape");
  auto enter = *Keystroke::parse("enter");
  EXPECT_EQ(map.match(esc, {"Workspace", "VyTextInput"}), "vy_text_input::Dismiss");
  EXPECT_EQ(map.match(esc, {"Workspace"}), "workspace::CloseModal");
  // Registration order does not matter: depth does.
  EXPECT_EQ(map.match(enter, {"Panel", "VyTextInput"}), "vy_text_input::Submit");
  // The same bindings with the stack turned round give the other action, so the place in the stack
  // decides.
  EXPECT_EQ(map.match(enter, {"VyTextInput", "Panel"}), "panel::Confirm");
  EXPECT_EQ(map.match(enter, {}), std::nullopt);
  EXPECT_EQ(map.match(*Keystroke::parse("ctrl-s"), {"VyCodeInput"}), "workspace::Save");
  // Shift is not ignored for a letter: the binding for ctrl-s does not answer ctrl-shift-s.
  EXPECT_EQ(map.match(*Keystroke::parse("ctrl-shift-s"), {}), std::nullopt);
}

TEST(KeyMap, LaterBindingWinsAtEqualDepth) {
  KeyMap map;
  ASSERT_TRUE(map.bind({{"ctrl-k", "a::First", "C"}}));
  ASSERT_TRUE(map.bind({{"ctrl-k", "a::Second", "C"}}));
  // Both bindings sit at the same depth, so the second bind() overrides the first without removing
  // it by hand.
  EXPECT_EQ(map.match(*Keystroke::parse("ctrl-k"), {"C"}), "a::Second");
}

TEST(KeyMap, AShiftedSymbolMatchesItsBindingWithoutShiftUnlessOneNamesShift) {
  KeyMap map;
  ASSERT_TRUE(map.bind({{"ctrl-+", "zoom::In", ""}, {"ctrl-shift-a", "all::Shifted", ""}}));
  auto ks = [](const char* s) { return *Keystroke::parse(s); };
  // No binding names shift here, so the press falls back to the one for "ctrl-+".
  EXPECT_EQ(map.match(ks("ctrl-shift-+"), {}), "zoom::In");
  EXPECT_EQ(map.match(ks("ctrl-+"), {}), "zoom::In");
  EXPECT_EQ(map.match(ks("ctrl-a"), {}), std::nullopt);  // letters keep shift apart
  // Once a binding names shift it takes the shifted press, and the plain one keeps its own.
  ASSERT_TRUE(map.bind({{"ctrl-shift-+", "zoom::Reset", ""}}));
  EXPECT_EQ(map.match(ks("ctrl-shift-+"), {}), "zoom::Reset");
  EXPECT_EQ(map.match(ks("ctrl-+"), {}), "zoom::In");
}
