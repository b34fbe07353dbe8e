// The settings panel in a headless window, driven as a user: the gateway's catalogue against a
// loopback fake, the tab, provider and model presses with app-kv.json read back after each, the
// instruction input, the theme repaint, the Russian panel and the update button.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "app/components/input_window.h"
#include "app/components/settings/provider_choice.h"
#include "app/components/settings/settings_fixture.h"
#include "app/components/settings/settings_snapshot.h"
#include "app/state/update_ops.h"

namespace vy::app {
namespace {

using test::ScriptedAnswer;
using testing::SettingsFixture;

constexpr ui::MouseButton kRight = ui::MouseButton::Right;
constexpr ui::MouseButton kMiddle = ui::MouseButton::Middle;

// Adds to the shared fixture a second gateway, `served`, and helpers that act and look as a user
// does: they press drawn labels and tell a chosen item by its accent colour. A test readies the
// gateway and the account first and opens the panel after that, because building the view is what
// starts the catalogue fetch.
class SettingsViewTest : public SettingsFixture {
 protected:
  // Puts the answer on the fixture's own gateway, the server sign_in() falls back to when none is
  // named. The open_with() and open_signed_in() road uses `served` instead.
  void serve_catalogue(const std::string& json = testing::kCatalogueJson) {
    gateway.answer("GET", "/api/models", ScriptedAnswer::json(200, json));
  }
  // Signed in with the token against a gateway of its own that answers the catalogue, the panel
  // open and drawn once the fetch it started has been answered.
  void serve_own(const std::string& json) {
    // Assigning `served` below destroys the server of the preceding round, so jobs that may still
    // be talking to it have to end first.
    settle();
    served = std::make_unique<test::FakeHttpServer>();
    served->answer("GET", "/api/models", ScriptedAnswer::json(200, json));
  }
  // Works for blank tokens too: it settles and draws without asking for a raised UI revision,
  // which refresh() would demand although a blank token starts no fetch.
  void open_with(const std::string& token, const std::string& json) {
    serve_own(json);
    sign_in(token, served->url());
    open();
    settle();
    window->draw();
  }
  // For a token that does start a fetch: refresh() fails the test unless the answer raised the UI
  // revision.
  void open_signed_in(const std::string& json = testing::kCatalogueJson) {
    serve_own(json);
    sign_in("tok-1", served->url());
    // Read before open(), since the fetch starts while the view is built. Read later, the number
    // could already include the job's write, and refresh() would see no rise.
    const auto before = state->ui_revision.load();
    open();
    refresh(before);
  }
  // Counts from zero after each serve_own(), which makes a new server. `served` is null until
  // then, so a test has to call one of the opening helpers that serve first.
  std::size_t served_requests() const { return served->request_count(); }
  // The tab button is the topmost text of its label (the Assistant card has the same title).
  void press_tab(SettingsText tab, ui::MouseButton button = ui::MouseButton::Left) {
    // The label is looked up in the language the saved locale gives, so the helper also works once
    // the panel has turned Russian.
    auto all = window->find_all_by_text(
        panel_text(tab, settings_russian(state->provider_settings.read()->locale)));
    // An empty result would make min_element return end(), which must not be dereferenced below.
    ASSERT_FALSE(all.empty());
    auto top = std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.bounds.top() < b.bounds.top();
    });
    window->click(top->center(), button);
  }
  // The tab button's label is drawn in the accent colour.
  bool tab_selected(SettingsText tab) {
    // Looks for the English label, unlike press_tab(), so the answer means something only while
    // the panel is drawn in English. With no such text on screen the result is false.
    auto all = window->find_all_by_text(panel_text(tab));
    auto top = std::min_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return a.bounds.top() < b.bounds.top();
    });
    return top != all.end() && selected(*top);
  }
  // A click at the end of the instruction input's text.
  void focus_input() {
    // The input must have been drawn, or there are no bounds to dereference. The click lands 4
    // units inside the left edge at half the height, which puts the caret near the start; End then
    // moves it behind the text, so what a test types next is appended.
    const ui::Bounds b = *input().last_bounds();
    window->click({b.left() + 4, b.top() + b.size.height / 2});
    window->key("end");
  }
  // The theme mode is read at every call, so the comparison uses the accent of the palette in
  // force now, also after a test has switched themes.
  bool selected(const ui::ElementInfo& text) {
    return text.text_style.color == ui::rgb(theme_palette(*state->theme_mode.read()).accent);
  }
  // The texts of the provider chips, left to right.
  std::vector<std::string> provider_row() {
    // Chips are found by element id, and a provider without a chip is skipped. The loop asks in a
    // fixed order, so the left edges are kept and sorted to recover the order on screen.
    std::vector<std::pair<float, std::string>> found;
    for (ProviderKind kind : {ProviderKind::DeepSeek, ProviderKind::Ollama}) {
      const std::string name(provider_display_name(kind));
      if (auto chip = window->find_by_id("settings-provider-" + name)) {
        found.emplace_back(chip->bounds.left(), name);
      }
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& [x, name] : found) names.push_back(name);
    return names;
  }
  // The kv entries never hold a secret.
  void expect_no_secret_on_disk() {
    // nullopt means that the entry itself is gone; an entry with an empty value would fail. The
    // searches below run over the whole file text, so a secret stored under some other key is
    // found too.
    EXPECT_EQ(on_disk(keys::kProviderApiKey), std::nullopt);
    EXPECT_EQ(disk_text().find("tok-1"), std::string::npos);
    EXPECT_EQ(disk_text().find("sk-private"), std::string::npos);
    EXPECT_EQ(disk_text().find("sk-legacy"), std::string::npos);
  }
  std::unique_ptr<test::FakeHttpServer> served;
  ui::Rgba pixel(float x, float y) {
    // Renders first, so that the pixel read is of the panel as it stands now and not of an earlier
    // picture. Fractions of the coordinates are cut off.
    window->render();
    return window->pixel(static_cast<int>(x), static_cast<int>(y));
  }
};

TEST(SettingsLanguageRule, RussianForEveryLocaleThatBeginsWithLowerCaseRu) {
  // The short cases guard the prefix comparison: "r" ends before the prefix does and "" has
  // nothing to compare, and both must come out as not Russian.
  const std::vector<std::pair<std::string, bool>> cases{
      {"ru-RU", true}, {"ru", true}, {"RU", false}, {"r", false}, {"", false}, {"en", false}};
  for (const auto& [locale, russian] : cases) {
    EXPECT_EQ(settings_russian(locale), russian) << "'" << locale << "'";
  }
}

TEST_F(SettingsViewTest, ConstructionFetchesTheCatalogueOnlyForAStoredToken) {
  struct Case {
    std::string token;
    std::size_t requests;
  };
  // The second token holds a space, a tab and the ideographic space U+3000, so blank here covers
  // more than ASCII whitespace.
  for (const Case& c : {Case{"tok-1", 1}, Case{" \t \u3000", 0}}) {
    SCOPED_TRACE(c.token);
    serve_catalogue();
    sign_in(c.token);
    *state->allowed_models.write() = {AllowedModel{ProviderKind::DeepSeek, "kept"}};
    // One gateway serves both rounds, so requests are counted from here. In the second round
    // `before` is already 1, and the expected difference is 0.
    const std::size_t before = gateway.request_count();
    open();
    settle();
    const auto requests = gateway.requests();
    ASSERT_EQ(requests.size() - before, c.requests);
    if (c.requests == 1) {
      EXPECT_EQ(requests.back().method, "GET");
      EXPECT_EQ(requests.back().path, "/api/models");
      EXPECT_EQ(requests.back().header("Authorization"), "Bearer " + c.token);
      // The catalogue holds four models. Four entries and not five show that the answer replaces
      // the list, taking out the "kept" entry put there before the panel opened.
      EXPECT_EQ(state->allowed_models.read()->size(), 4u);
    } else {
      // Building leaves the catalogue alone; the Assistant tab's refresh empties it.
      EXPECT_EQ(state->allowed_models.read()->size(), 1u);
      press_tab(SettingsText::TabAssistant);
      EXPECT_TRUE(state->allowed_models.read()->empty());
      EXPECT_EQ(gateway.request_count(), before);
    }
  }
}

TEST_F(SettingsViewTest, AssistantTabPressesRefreshTheCatalogueAndOthersDoNot) {
  open_signed_in();
  ASSERT_EQ(served_requests(), 1u);
  EXPECT_TRUE(shows("PROVIDERS")) << "the answer is drawn with no input";
  EXPECT_TRUE(shows("Ollama")) << "the provider \"OLLAMA\" is Ollama";
  EXPECT_EQ(provider_row(), (std::vector<std::string>{"DeepSeek", "Ollama"}));

  press_tab(SettingsText::TabInterface);
  settle();
  // Still the single request made at construction: showing the Interface tab asks the gateway for
  // nothing.
  EXPECT_EQ(served_requests(), 1u);
  EXPECT_TRUE(shows("APPEARANCE"));
  EXPECT_FALSE(shows("PROVIDERS"));
  EXPECT_TRUE(tab_selected(SettingsText::TabInterface));
  EXPECT_FALSE(tab_selected(SettingsText::TabAssistant));

  // The Interface tab is active here, so a button that wrongly acted would replace APPEARANCE with
  // the Assistant tab's body and add a request.
  for (ui::MouseButton button : {kRight, kMiddle}) {
    press_tab(SettingsText::TabAssistant, button);
    settle();
    EXPECT_TRUE(shows("APPEARANCE")) << "only the left button acts";
  }
  EXPECT_EQ(served_requests(), 1u);

  // Request 1 came from building the view, so the first press makes it 2. The second press falls
  // on the tab that is already selected and must still make it 3.
  for (std::size_t n = 2; n <= 3; ++n) {
    press_tab(SettingsText::TabAssistant);
    settle();
    EXPECT_EQ(served_requests(), n) << "every press, also on the selected tab";
    EXPECT_EQ(view.read(t.app()).active_tab, SettingsTab::Assistant);
    EXPECT_TRUE(tab_selected(SettingsText::TabAssistant));
    EXPECT_FALSE(tab_selected(SettingsText::TabInterface));
  }
}

TEST_F(SettingsViewTest, BodyStateTable) {
  struct Case {
    std::string name;
    std::string token;
    std::string catalogue_json;  // what the gateway answers
    std::vector<std::string> tags;
  };
  // The token decides first: without one the panel asks for access even though entries are
  // present. With a token, a catalogue that is empty or names only unknown providers gives the
  // CATALOG body, and one usable entry is needed for the chips and the instruction.
  const std::vector<Case> cases{
      {"signed_out_with_entries", "", testing::kCatalogueJson, {"ACCESS"}},
      {"blank_token", "  \t", testing::kCatalogueJson, {"ACCESS"}},
      {"empty_catalogue", "tok-1", R"({"models":[]})", {"CATALOG"}},
      {"unknown_providers_only",
       "tok-1",
       R"({"models":[{"provider":"x","model":"m"}]})",
       {"CATALOG"}},
      {"catalogue", "tok-1", testing::kCatalogueJson, {"PROVIDERS", "INSTRUCTION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *state->allowed_models.write() = {AllowedModel{ProviderKind::DeepSeek, "deepseek-chat"}};
    open_with(c.token, c.catalogue_json);
    // All four tags are tested in each case, the absent ones too, so a panel that drew two bodies
    // at once would fail.
    for (const char* tag : {"ACCESS", "CATALOG", "PROVIDERS", "INSTRUCTION"}) {
      const bool expected = std::find(c.tags.begin(), c.tags.end(), tag) != c.tags.end();
      EXPECT_EQ(shows(tag), expected) << tag;
    }
    EXPECT_EQ(window->find_by_id("settings-instruction-box").has_value(),
              c.tags.back() == "INSTRUCTION")
        << "the instruction can be edited only beside the catalogue";
  }
}

TEST_F(SettingsViewTest, ChipTable) {
  struct Case {
    std::string name;
    std::string catalogue_json;
    ProviderKind kind;
    std::string model;
    std::vector<std::string> providers;  // the provider row, in order
    std::string selected_provider;       // "" for none
    std::vector<std::string> models;     // the model chips, in order
    std::size_t selected_models;
  };
  // Ollama comes first in this answer, so the provider row must follow the first occurrence in the
  // catalogue and not a fixed order. For Ollama the model chips are model-a and model-c; model-b
  // belongs to the other provider and is left out.
  const std::string mixed =
      R"({"models":[{"provider":"ollama","model":"model-a"},{"provider":"deepseek","model":"model-b"},)"
      R"({"provider":"ollama","model":"model-c"}]})";
  const std::string ollama_only = R"({"models":[{"provider":"ollama","model":"model-x"}]})";
  const std::string twins =
      R"({"models":[{"provider":"deepseek","model":"twin"},{"provider":"deepseek","model":"twin"}]})";
  // Used twice to show that model names are compared exactly: neither "model-m" nor "Model-M "
  // with its trailing blank selects the chip "Model-M".
  const std::string capital = R"({"models":[{"provider":"deepseek","model":"Model-M"}]})";
  const std::vector<Case> cases{
      {"first_occurrence_order",
       mixed,
       ProviderKind::Ollama,
       "model-a",
       {"Ollama", "DeepSeek"},
       "Ollama",
       {"model-a", "model-c"},
       1},
      {"only_the_other_kind",
       ollama_only,
       ProviderKind::DeepSeek,
       "deepseek-chat",
       {"Ollama"},
       "",
       {},
       0},
      {"two_equal_names",
       twins,
       ProviderKind::DeepSeek,
       "twin",
       {"DeepSeek"},
       "DeepSeek",
       {"twin", "twin"},
       2},
      {"letter_case",
       capital,
       ProviderKind::DeepSeek,
       "model-m",
       {"DeepSeek"},
       "DeepSeek",
       {"Model-M"},
       0},
      {"trailing_blank",
       capital,
       ProviderKind::DeepSeek,
       "Model-M ",
       {"DeepSeek"},
       "DeepSeek",
       {"Model-M"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_signed_in(c.catalogue_json);
    // After the fetch, which may have moved the choice to the first entry.
    {
      auto settings = state->provider_settings.write();
      settings->kind = c.kind;
      settings->model = c.model;
    }
    // The choice was written straight into the state and not through the view, so the test asks
    // for the new drawing itself.
    window->draw();
    EXPECT_EQ(provider_row(), c.providers);
    for (const std::string& name : c.providers) {
      EXPECT_EQ(selected(*text_element(name)), name == c.selected_provider) << name;
    }
    std::size_t chips = 0, chosen = 0;
    for (const std::string& model : c.models) {
      for (const ui::ElementInfo& e : window->find_all_by_text(model)) {
        ++chips;
        chosen += selected(e);
      }
    }
    // Equal names are found once per name asked for.
    const std::size_t repeats = c.models.size() == 2 && c.models[0] == c.models[1] ? 2 : 1;
    // Worked for the twins: each of the two names asked for finds both chips, so the loop counts
    // 4, which is 2 names times 2 repeats. Both chips are selected, so `chosen` is 4 as well.
    EXPECT_EQ(chips, c.models.size() * repeats);
    EXPECT_EQ(chosen, c.selected_models * repeats);
    // With a DeepSeek choice and only Ollama models there are no model chips, and this text stands
    // in their place, while the label above them stays in every case.
    EXPECT_EQ(shows(panel_text(SettingsText::NoModelsForProvider)), c.models.empty());
    EXPECT_TRUE(shows(panel_text(SettingsText::ModelsLabel)));
  }
}

TEST_F(SettingsViewTest, SelectProviderTable) {
  struct Case {
    std::string model;
    ProviderKind to;
    std::string expected;
  };
  const ProviderKind ds = ProviderKind::DeepSeek, ol = ProviderKind::Ollama;
  // The model changes when it is blank or is the default of the provider being left:
  // "deepseek-chat" becomes "llama3.1" on the way to Ollama. Any other name is taken as the user's
  // own and kept, which includes "deepseek-chat " with its trailing blank, since the default is
  // matched exactly.
  const std::vector<Case> cases{
      {"deepseek-chat", ds, "deepseek-chat"},
      {"deepseek-chat", ol, "llama3.1"},
      {"deepseek-chat ", ds, "deepseek-chat "},
      {"deepseek-chat ", ol, "deepseek-chat "},
      {"   ", ds, "deepseek-chat"},
      {"   ", ol, "llama3.1"},
      {"custom", ds, "custom"},
      {"custom", ol, "custom"},
  };
  open();
  state->provider_settings.write()->system_prompt = "saved prompt";
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.model + "' to " + std::string(provider_display_name(c.to)));
    {
      // Each round starts from DeepSeek, so the row's target alone decides whether the provider
      // changes. The block ends this write access before select_provider() works on the same
      // settings.
      auto settings = state->provider_settings.write();
      settings->kind = ds;
      settings->model = c.model;
    }
    // Leaves text in the input that was never applied, so the check at the end of the round can
    // tell that the switch put the saved prompt back.
    act([](SettingsView& v, auto& cx) {
      v.instruction_input.update(cx.app(),
                                 [](TextInput& in, auto& icx) { in.set_text("typed", icx); });
    });
    act([&](SettingsView& v, auto& cx) { v.select_provider(c.to, cx); });
    EXPECT_EQ(state->provider_settings.read()->kind, c.to);
    EXPECT_EQ(state->provider_settings.read()->model, c.expected);
    EXPECT_EQ(on_disk(keys::kProviderKind), c.to == ol ? "ollama" : "deepseek");
    EXPECT_EQ(on_disk(keys::kProviderModel), c.expected);
    EXPECT_EQ(status(), "Provider switched to " + std::string(provider_display_name(c.to)));
    EXPECT_EQ(input_text(), "saved prompt") << "unapplied text is replaced";
  }
  // The rows above all start from DeepSeek. This is the way back: Ollama's default gives way to
  // DeepSeek's.
  state->provider_settings.write()->model = "llama3.1";
  state->provider_settings.write()->kind = ol;
  act([&](SettingsView& v, auto& cx) { v.select_provider(ds, cx); });
  EXPECT_EQ(state->provider_settings.read()->model, "deepseek-chat");
}

TEST_F(SettingsViewTest, ApplyStoresTheTrimmedInstructionAndSelectModelKeepsBlanks) {
  open();
  // Trimming covers the no-break space U+00A0 and the em space U+2003 as well as ASCII blanks, and
  // leaves blanks between words. Text made of blanks alone is stored as an empty instruction, not
  // refused.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"  Be brief\u00A0", "Be brief"}, {"\u2003 \t", ""}, {"Plain", "Plain"}};
  for (const auto& [typed, stored] : cases) {
    act([&](SettingsView& v, auto& cx) {
      v.instruction_input.update(cx.app(),
                                 [&](TextInput& in, auto& icx) { in.set_text(typed, icx); });
      v.apply_assistant_settings(cx);
    });
    EXPECT_EQ(state->provider_settings.read()->system_prompt, stored);
    EXPECT_EQ(on_disk(keys::kProviderSystemPrompt), stored);
    EXPECT_EQ(input_text(), stored);
    // The input's text is replaced by the trimmed one, which may be shorter than what was typed,
    // so the caret has to be inside the new text; it is put at its end.
    EXPECT_EQ(input().model().caret(), stored.size());
    EXPECT_EQ(status(), "Assistant settings saved");
  }
  // Unlike the instruction, a model name is stored just as the catalogue gives it. Its leading
  // blank therefore shows up as the second space after "Model:" in the status.
  act([](SettingsView& v, auto& cx) { v.select_model(ProviderKind::Ollama, " qwen2 ", cx); });
  EXPECT_EQ(state->provider_settings.read()->model, " qwen2 ");
  EXPECT_EQ(state->provider_settings.read()->kind, ProviderKind::Ollama);
  EXPECT_EQ(on_disk(keys::kProviderModel), " qwen2 ");
  EXPECT_EQ(status(), "Model:  qwen2 ");
}

TEST_F(SettingsViewTest, UserDrivesTheAssistantTab) {
  state->provider_settings.write()->api_key = "sk-private";
  // A key an older version left in the file: the first save takes it out.
  ASSERT_TRUE(kv_set(*state->kv.write(), keys::kProviderApiKey, "sk-legacy"));
  // Makes sure the old key really is in the file, so that its absence after the first press is the
  // work of that save.
  ASSERT_EQ(on_disk(keys::kProviderApiKey), "sk-legacy");
  open_signed_in();
  ASSERT_TRUE(shows("PROVIDERS"));

  press("Ollama");
  EXPECT_EQ(on_disk(keys::kProviderKind), "ollama");
  EXPECT_EQ(on_disk(keys::kProviderModel), "llama3.1") << "the default follows the provider";
  EXPECT_EQ(status(), "Provider switched to Ollama");
  expect_no_secret_on_disk();
  EXPECT_TRUE(selected(*text_element("llama3.1")));

  press("qwen2");
  EXPECT_EQ(on_disk(keys::kProviderKind), "ollama");
  EXPECT_EQ(on_disk(keys::kProviderModel), "qwen2");
  EXPECT_EQ(status(), "Model: qwen2");
  expect_no_secret_on_disk();
  EXPECT_TRUE(selected(*text_element("qwen2")));

  // Typing changes nothing; Enter applies the trimmed text.
  focus_input();
  window->type("  Be brief ");
  // The entry exists and is empty because the presses above saved the whole provider settings; the
  // typed text must not have reached it before Enter.
  EXPECT_EQ(on_disk(keys::kProviderSystemPrompt), "");
  window->key("enter");
  EXPECT_EQ(on_disk(keys::kProviderSystemPrompt), "Be brief");
  EXPECT_EQ(input_text(), "Be brief");
  EXPECT_EQ(status(), "Assistant settings saved");

  // Typed without a new click: after Enter the input still has the focus and the caret stands at
  // the end of the trimmed text, which gives "Be brief again".
  window->type(" again");
  const std::string disk = disk_text();
  const std::string status_before = status();
  // With unapplied text in the input, these keys must neither save nor discard it, so file, status
  // and text are all compared.
  for (const char* key : {"escape", "up", "down"}) window->key(key);
  EXPECT_EQ(disk_text(), disk);
  EXPECT_EQ(status(), status_before);
  EXPECT_EQ(input_text(), "Be brief again");

  press(panel_text(SettingsText::Apply));
  EXPECT_EQ(on_disk(keys::kProviderSystemPrompt), "Be brief again");
  EXPECT_EQ(input_text(), "Be brief again");

  // Unapplied text outlives the modal, and a provider switch replaces it.
  focus_input();
  // The press on Apply was a click elsewhere in the panel, so the input is clicked again before
  // typing; the draft then goes behind the applied text.
  window->type(" draft");
  set_modal_open(false);
  EXPECT_FALSE(shows("PROVIDERS"));
  set_modal_open(true);
  EXPECT_EQ(input_text(), "Be brief again draft");
  press("DeepSeek");
  EXPECT_EQ(input_text(), "Be brief again");
  EXPECT_EQ(on_disk(keys::kProviderKind), "deepseek");
  EXPECT_EQ(on_disk(keys::kProviderModel), "qwen2") << "a non-default model stays";
  expect_no_secret_on_disk();
}

TEST_F(SettingsViewTest, ThemeRepaintsTheWholePanel) {
  open();
  press(panel_text(SettingsText::TabInterface));
  // One point near the left edge in each band of the 960 × 700 window; the footer's lies 3 above
  // the bottom. Header and footer share the panel colour and the body has the sidebar colour, so a
  // band left in the old palette is noticed.
  const ui::Point header{3, 3}, body{4, 400}, footer{3, 697};
  // The Dark round begins with the light palette on screen, so it proves a real repaint whichever
  // mode the state started with.
  for (const auto& [label, mode, palette] :
       {std::tuple{"Light", "light", &kLightPalette}, std::tuple{"Dark", "dark", &kDarkPalette}}) {
    SCOPED_TRACE(mode);
    const auto before = state->ui_revision.load();
    press(label);
    EXPECT_EQ(on_disk(keys::kThemeMode), mode);
    EXPECT_GT(state->ui_revision.load(), before) << "the other views of the window draw again";
    EXPECT_TRUE(testing::close_to(pixel(header.x, header.y), ui::rgb(palette->bg_panel)));
    EXPECT_TRUE(testing::close_to(pixel(body.x, body.y), ui::rgb(palette->bg_sidebar)));
    EXPECT_TRUE(testing::close_to(pixel(footer.x, footer.y), ui::rgb(palette->bg_panel)));
    EXPECT_TRUE(selected(*text_element(label)));
  }
  *state->theme_mode.write() = "Dark";
  // Modes are matched exactly: "Dark" with a capital is neither known mode, so no theme chip is
  // selected and the panel falls back to the light palette.
  window->draw();
  EXPECT_FALSE(selected(*text_element("Light")));
  EXPECT_FALSE(selected(*text_element("Dark")));
  EXPECT_TRUE(testing::close_to(pixel(body.x, body.y), ui::rgb(kLightPalette.bg_sidebar)));
}

TEST_F(SettingsViewTest, RussianTurnsEveryPanelTextRussian) {
  open_signed_in();
  press_tab(SettingsText::TabInterface);
  const auto before = state->ui_revision.load();
  press("Русский");
  EXPECT_EQ(on_disk(keys::kProviderLocale), "ru-RU");
  EXPECT_GT(state->ui_revision.load(), before) << "the other views of the window draw again";
  // Collects the drawn texts that still begin with an English row of the table. Rows that read the
  // same in both languages are skipped, as they would be reported in a panel that is fully
  // Russian.
  auto english_left = [&] {
    std::vector<std::string> left;
    const auto texts = window->all_texts();
    for (const SettingsTextRow& row : settings_text_table()) {
      if (row.english == row.russian) continue;
      for (const std::string& text : texts) {
        // A row is compared up to its first '{', because the drawn text has a value in that place;
        // without a '{' the whole row is used. A row that began with '{' would leave an empty
        // prefix, which matches every text.
        if (text.find(row.english.substr(0, row.english.find('{'))) == 0) left.push_back(text);
      }
    }
    return left;
  };
  EXPECT_EQ(english_left(), std::vector<std::string>{});
  EXPECT_TRUE(selected(*text_element("Русский")));
  EXPECT_TRUE(shows("Проверить")) << "the update button follows \"ru-RU\"";
  EXPECT_TRUE(shows("Версия: 0.1.68  |  Последняя: -"));
  press_tab(SettingsText::TabAssistant);
  EXPECT_EQ(english_left(), std::vector<std::string>{});
  EXPECT_TRUE(shows("ПРОВАЙДЕРЫ"));
  EXPECT_EQ(input().placeholder(), "System instruction...") << "fixed when the view was built";

  // "ru" is Russian for the panel, but the update button asks for exactly "ru-RU".
  state->provider_settings.write()->locale = "ru";
  press_tab(SettingsText::TabInterface);
  EXPECT_EQ(english_left(), std::vector<std::string>{});
  EXPECT_TRUE(shows("Check"));
  EXPECT_TRUE(selected(*text_element("Русский")));
  press(panel_text(SettingsText::AutoCheckOn, true));
  EXPECT_EQ(status(), "Настройка автообновления изменена");
  // None of these begins with a lower-case "ru", so the panel goes back to English and marks the
  // English chip, even for an empty locale.
  for (const std::string locale : {"RU", "r", "", "en"}) {
    state->provider_settings.write()->locale = locale;
    window->draw();
    EXPECT_TRUE(shows("IDE Settings")) << locale;
    EXPECT_TRUE(selected(*text_element("English"))) << locale;
  }
}

TEST_F(SettingsViewTest, ThePlaceholderFollowsTheLocaleAtConstruction) {
  for (const auto& [locale, placeholder] :
       std::vector<std::pair<std::string, std::string>>{{"ru-RU", "Системная инструкция..."},
                                                        {"ru", "Системная инструкция..."},
                                                        {"en", "System instruction..."},
                                                        {"RU", "System instruction..."},
                                                        {"r", "System instruction..."}}) {
    // Locale and prompt are written before open(), which builds a new view each round; the
    // placeholder is chosen in that moment. The prompt keeps its outer blanks here because
    // trimming belongs to applying, not to showing.
    state->provider_settings.write()->locale = locale;
    state->provider_settings.write()->system_prompt = "  spaced  ";
    open();
    EXPECT_EQ(input().placeholder(), placeholder) << locale;
    EXPECT_EQ(input_text(), "  spaced  ") << "shown as saved";
  }
}

TEST_F(SettingsViewTest, AutoCheckSwitchSavesEachPress) {
  open();
  press(panel_text(SettingsText::TabInterface));
  EXPECT_TRUE(shows("Current: 0.1.68  |  Latest: -"));
  // The label names the present state and not the action, so pressing "Auto-check on" turns the
  // check off.
  press("Auto-check on");
  EXPECT_EQ(on_disk(keys::kUpdateAutoCheck), "false");
  EXPECT_EQ(status(), "Auto-update setting changed");
  EXPECT_FALSE(selected(*text_element("Auto-check off")));
  // Both presses report the same text. Overwriting the status in between makes the second
  // comparison prove that the second press reported too.
  set_status(*state, "Ready");
  press("Auto-check off");
  EXPECT_EQ(on_disk(keys::kUpdateAutoCheck), "true");
  EXPECT_EQ(status(), "Auto-update setting changed");
  EXPECT_TRUE(selected(*text_element("Auto-check on")));
  EXPECT_TRUE(state->update_state.read()->settings.auto_check);
}

TEST_F(SettingsViewTest, ApplyOnTheInterfaceTabStillAppliesTheInstruction) {
  open();
  // Nobody is signed in, so the instruction box is not drawn and cannot be typed into; the text
  // goes in through the input entity. The view keeps that entity while another tab is shown, and
  // Apply reads it from there.
  act([](SettingsView& v, auto& cx) {
    v.instruction_input.update(cx.app(),
                               [](TextInput& in, auto& icx) { in.set_text(" Terse ", icx); });
  });
  press(panel_text(SettingsText::TabInterface));
  press(panel_text(SettingsText::Apply));
  EXPECT_EQ(on_disk(keys::kProviderSystemPrompt), "Terse");
  EXPECT_EQ(status(), "Assistant settings saved");
  EXPECT_TRUE(shows("APPEARANCE"));
}

TEST_F(SettingsViewTest, CheckSaysTheUpdaterIsUnsupportedHere) {
  open();
  press(panel_text(SettingsText::TabInterface));
  // The rest of the test depends on this value; with a supported updater the press would start a
  // real check.
  ASSERT_FALSE(state->update_state.read()->updater_supported);
  press("Check");
  EXPECT_TRUE(shows("Native updater is unsupported on this platform"));
  EXPECT_TRUE(shows("Check"));
  settle();
  // Read after settle(), so the list is complete for this press. The refusal comes from the panel
  // itself, with no "check" job behind it.
  const auto started = tracked->started();
  EXPECT_EQ(std::count(started.begin(), started.end(), "check"), 0);
}

TEST_F(SettingsViewTest, CheckThenInstallWithTheUpdaterSupported) {
  test::FakeHttpServer updates;
  const std::string package = updates.url("/packages/Ostrel-0.1.69.msi");
  // Every request to this server gets the same JSON, the package download included. The bytes
  // received for the package are therefore this very text, which cannot match the digest "00", and
  // so the install is bound to fail.
  updates.answer_any(ScriptedAnswer::json(
      200, R"({"version":"0.1.69","notes":"n","url":")" + package +
               R"(","signature":"c2ln","file_name":"Ostrel-0.1.69.msi","checksum_sha256":"00",)"
               R"("package_kind":"msi"})"));
  {
    auto update = state->update_state.write();
    update->updater_supported = true;
    update->settings.server_url = updates.url();
  }
  // Holds the check back so that the busy state stays on screen long enough to be looked at and
  // pressed.
  tracked->hold_checks();
  open();
  press(panel_text(SettingsText::TabInterface));
  press("Check");
  EXPECT_TRUE(shows("Working..."));
  EXPECT_TRUE(shows("Checking for updates"));
  press("Working...");
  // Taken after both presses, so that refresh() sees only what the released check writes. The
  // release has to come before refresh(), which waits for the jobs to end.
  const auto before_check = state->ui_revision.load();
  tracked->release_checks();
  refresh(before_check);
  EXPECT_EQ(updates.request_count(), 1u) << "a press while checking starts nothing";
  EXPECT_TRUE(shows("Install"));
  EXPECT_TRUE(shows("Update 0.1.69 is available"));
  EXPECT_TRUE(shows("Current: 0.1.68  |  Latest: 0.1.69"));

  // The install path behind the same button: the package does not match its digest.
  state->update_state.write()->updater_supported = true;
  const auto before_install = state->ui_revision.load();
  press("Install");
  refresh(before_install);
  const UpdateState update = *state->update_state.read();
  EXPECT_FALSE(update.busy);
  // Only the beginning is fixed; the reason after it is left open, and the next check looks for
  // the full text as it was stored.
  EXPECT_TRUE(update.status.starts_with("Update install failed: ")) << update.status;
  EXPECT_TRUE(shows(update.status)) << "the status line shows the failure, not the byte counts";
  // One request for the check and one for the package.
  EXPECT_EQ(updates.request_count(), 2u);
}

}  // namespace
}  // namespace vy::app
