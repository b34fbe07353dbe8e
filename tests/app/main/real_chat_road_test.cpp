// The assistant panel of the real program on a private X server, driven with xdotool against the
// scripted model program on loopback: a stop while an answer streams, a new thread after it, and a
// question, an edit and its apply with auto-fix. What the program did is read from app-kv.json
// (the saved threads), the files on disk and the window's pixels.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/assets/theme_palette.h"
#include "core/support/unicode.h"
#include "real_road.h"
#include "support/real_ide.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using nlohmann::json;
using test::Rgb;

// The assistant column is the window's last 368 px (1440 × 900).
constexpr int kPanelLeft = 1440 - 368;
// The thread bar: its busy dot and the new-thread button.
constexpr int kDotX = kPanelLeft + 15, kDotY = 60;
constexpr int kNewThreadX = kPanelLeft + 338, kBarY = 61;
// The message input (its first line) and the send/stop button below it.
constexpr int kInputX = kPanelLeft + 180, kInputY = 776;
constexpr int kSendX = kPanelLeft + 340, kSendY = 857;
// The working indicator's label, where the idle input is blank.
constexpr int kWorkingTop = 800, kWorkingBottom = 835;
// The first line of the answer below a one-line question.
constexpr int kAnswerTop = 172, kAnswerBottom = 190;

// The header of the group card below an answer of a line and a two-row table, and its first
// row once unfolded.
constexpr int kGroupTop = 258, kGroupBottom = 294, kGroupRowBottom = 312;
// "Apply with auto-fix" on the proposal card of a one-file change with a one-line summary.
constexpr int kAutoFixX = kPanelLeft + 140, kAutoFixY = 245;

constexpr std::uint32_t kIdleDot = 0xEAB308;

// The saved threads (the value of ide.chatThreads.v1); an empty list while none is stored.
json stored_threads(const test::RealIde& ide) {
  const auto text = ide.stored("ide.chatThreads.v1");
  if (!text) return json::array();
  json threads = json::parse(*text, nullptr, false);
  return threads.is_array() ? threads : json::array();
}

// The messages of the only saved thread; empty while there is not exactly one.
json only_thread_messages(const test::RealIde& ide) {
  const json threads = stored_threads(ide);
  if (threads.size() != 1 || !threads[0].contains("messages")) return json::array();
  return threads[0]["messages"];
}

std::vector<std::string> contents_of(const json& messages) {
  std::vector<std::string> out;
  for (const json& m : messages) out.push_back(m.value("content", ""));
  return out;
}

// Any pixel of the band light enough to be text on the dark panel.
bool band_has_text(const test::WindowImage& image, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = kPanelLeft + 10; x < 1440 - 10; ++x) {
      const Rgb p = image.at(x, y);
      if (p.r > 150 && p.g > 150 && p.b > 150) return true;
    }
  }
  return false;
}

// Any pixel of the band that reads green: a success dot, badge or label.
bool band_has_green(const test::WindowImage& image, int top, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = kPanelLeft + 10; x < 1440 - 10; ++x) {
      const Rgb p = image.at(x, y);
      if (p.g > p.r + 60 && p.g > p.b + 30) return true;
    }
  }
  return false;
}

// The first run leaves the marker and fails once the gate exists (or the marker is gone with the
// test's folder); later runs pass when src/value.js exports 42.
std::string failing_once_test(const std::filesystem::path& marker,
                              const std::filesystem::path& gate) {
  return "const fs = require('fs');\n"
         "const marker = " +
         json(marker.string()).dump() + ", gate = " + json(gate.string()).dump() +
         ";\n"
         "if (!fs.existsSync(marker)) {\n"
         "  fs.writeFileSync(marker, 'x');\n"
         "  setInterval(() => { if (fs.existsSync(gate) || !fs.existsSync(marker)) {"
         " console.error('first run fails'); process.exit(1); } }, 50);\n"
         "  return;\n"
         "}\n"
         "const value = require('./src/value.js');\n"
         "if (value !== 42) { console.error('expected 42, got ' + value); process.exit(1); }\n"
         "console.log('value ok');\n";
}

std::string edit_reply(const std::string& summary, const std::string& path,
                       const std::string& contents) {
  return json{{"summary", summary},
              {"edits", json::array({{{"path", path}, {"contents", contents}}})}}
      .dump();
}

class RealChatRoad : public ::testing::Test {
 protected:
  void SetUp() override { ws_.write_file("project/notes.txt", "the answer is 42\n"); }

  // The program on the project folder, its model the scripted program on the Ollama wire, which
  // needs no key (the run has no secret store to hold one); no proxy stands between them.
  std::unique_ptr<test::RealIde> start(const test::ModelScriptProgram& model) {
    return start(model, ws_, "en");
  }
  std::unique_ptr<test::RealIde> start(const test::ModelScriptProgram& model,
                                       const test::TempWorkspace& ws, const std::string& locale) {
    test::RealIdeOptions options;
    options.state_dir = ws.path("state");
    options.stored = {{"ide.ui.theme_mode", "dark"},
                      {"ide.provider.locale", locale},
                      {"ide.provider.kind", "ollama"},
                      {"ide.provider.base_url", model.url()},
                      {"ide.provider.model", "scripted-model"}};
    options.args = {ws.path("project").string()};
    options.env = {{"NPM_CONFIG_UPDATE_NOTIFIER", "false"}, {"NO_UPDATE_NOTIFIER", "1"}};
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "OLLAMA_API_KEY", "OLLAMA_BASE_URL", "OLLAMA_MODE"}) {
      options.env.push_back({name, std::nullopt});
    }
    auto ide = std::make_unique<test::RealIde>(display_, std::move(options));
    EXPECT_TRUE(ide->wait_for_window()) << ide->failure() << "\n" << ide->output();
    if (ide->window() != 0) {
      EXPECT_TRUE(ide->hover(720, 890)) << ide->failure();
    }
    return ide;
  }

  // Types into the chat input and sends with Enter.
  ::testing::AssertionResult send(test::RealIde& ide, const std::string& text) {
    if (!ide.click(kInputX, kInputY) || !ide.type(text) || !ide.key("Return")) {
      return ::testing::AssertionFailure() << ide.failure();
    }
    return ::testing::AssertionSuccess();
  }

  test::TempWorkspace ws_{"vy-real-chat"};
  test::VirtualDisplay display_;
};

TEST_F(RealChatRoad, AStopWhileAnAnswerStreamsKeepsItsTextAndANewThreadLeavesItAsSaved) {
  // Many pieces, each after a delay, so the stop lands while the answer streams.
  std::vector<std::string> pieces;
  for (int i = 1; i <= 60; ++i) pieces.push_back("word" + std::to_string(i) + (i % 7 ? " " : "  "));
  pieces[0] = "Ёлка — book";
  pieces[1] = "keeper\n\n";
  test::ModelScriptProgram model(json::array({{{"text", pieces}, {"delay_ms", 300}}}).dump(),
                                 {"--wire", "ollama"});
  ASSERT_FALSE(model.url().empty()) << model.output();
  auto ide = start(model);
  ASSERT_NE(ide->window(), 0u);
  ASSERT_EQ(ide->pixel(kDotX, kDotY), Rgb::of(kIdleDot));

  ASSERT_TRUE(send(*ide, "Tell me a long story"));
  // Busy (the dot in the accent) and the first pieces drawn.
  ASSERT_TRUE(ide->wait_until([&] {
    return ide->pixel(kDotX, kDotY) == Rgb::of(kDarkPalette.accent) &&
           band_has_text(ide->capture(), kAnswerTop, kAnswerBottom);
  })) << "no streaming answer drawn\n"
      << ide->output();
  ASSERT_TRUE(ide->click(kSendX, kSendY)) << ide->failure();

  ASSERT_TRUE(ide->wait_until([&] {
    const auto all = contents_of(only_thread_messages(*ide));
    return all.size() == 3 && all[2].starts_with("Run stopped manually in ");
  })) << stored_threads(*ide).dump();
  const json saved = stored_threads(*ide);
  const json messages = saved[0]["messages"];
  EXPECT_EQ(messages[0]["content"], "Tell me a long story");
  EXPECT_EQ(messages[1]["role"], "assistant");
  EXPECT_EQ(messages[1]["streaming"], false);
  // The answer holds whole pieces as they were sent, at least one and not all of them, then the
  // cancel marker.
  const std::string answer = messages[1]["content"];
  const std::string marker = "\n[cancelled]";
  ASSERT_TRUE(answer.ends_with(marker)) << answer;
  const std::string streamed = answer.substr(0, answer.size() - marker.size());
  std::string prefix;
  std::size_t received = 0;
  while (received < pieces.size() && prefix.size() < streamed.size()) prefix += pieces[received++];
  EXPECT_EQ(streamed, prefix);
  EXPECT_GE(received, 1u);
  EXPECT_LT(received, pieces.size());
  EXPECT_TRUE(ide->wait_until([&] { return ide->pixel(kDotX, kDotY) == Rgb::of(kIdleDot); }));

  // "+": the welcome card of an empty thread replaces the list; the stopped thread stays saved as
  // it was, and the empty one is not saved.
  const int card_x = kPanelLeft + 30, card_y = 300;
  const Rgb list_background = ide->pixel(card_x, card_y);
  ASSERT_TRUE(ide->click(kNewThreadX, kBarY)) << ide->failure();
  ASSERT_TRUE(ide->wait_until([&] { return ide->pixel(card_x, card_y) != list_background; }))
      << "no welcome card after the new thread";
  EXPECT_EQ(stored_threads(*ide), saved);
  road::close_cleanly(*ide);
  EXPECT_EQ(stored_threads(*ide), saved);
}

// A question answered after a file read, then an edit whose apply with auto-fix meets a test that
// fails once: the model's repair is applied and the file ends as proposed.
TEST_F(RealChatRoad, AQuestionThenAnEditAppliedWithAutoFix) {
  ws_.write_file("project/package.json",
                 R"({"name":"road","version":"1.0.0","scripts":{"test":"node test.js"}})");
  ws_.write_file("project/test.js", failing_once_test(ws_.path("first-run"), ws_.path("gate")));
  ws_.write_file("project/src/value.js", "module.exports = 1;\n");
  const std::string proposed = "module.exports = 42;\n";
  // The question's two requests, then the edit and every repair the auto-fix asks for.
  const json script =
      json::array({{{"tool", "read_file_excerpt"}, {"args", {{"path", "notes.txt"}}}},
                   {{"text", "The notes say:\n\n| key | value |\n| --- | --- |\n| answer | 42 |"}},
                   {{"text", edit_reply("set the value", "src/value.js", proposed)}}});
  test::ModelScriptProgram model(script.dump(), {"--wire", "ollama"});
  ASSERT_FALSE(model.url().empty()) << model.output();
  auto ide = start(model);
  ASSERT_NE(ide->window(), 0u);

  ASSERT_TRUE(send(*ide, "What is the answer?"));
  ASSERT_TRUE(ide->wait_until([&] {
    const auto all = contents_of(only_thread_messages(*ide));
    return !all.empty() && all.back().starts_with("Run completed in ");
  })) << stored_threads(*ide).dump();
  {
    const json messages = only_thread_messages(*ide);
    ASSERT_EQ(messages.size(), 4u) << messages.dump();
    EXPECT_EQ(messages[0]["content"], "What is the answer?");
    EXPECT_EQ(messages[1]["content"],
              "The notes say:\n\n| key | value |\n| --- | --- |\n| answer | 42 |");
    const json& group = messages[2];
    EXPECT_EQ(group["title"], "Assistant actions");
    EXPECT_EQ(group["group_key"], "run-1-group-1");
    ASSERT_EQ(group["activities"].size(), 1u) << group.dump();
    EXPECT_EQ(group["activities"][0]["key"], "read_file_excerpt");
    EXPECT_EQ(group["activities"][0]["status"], "Success");
  }

  // The group's card is drawn folded below the answer and its table; a press on its header
  // unfolds the "Read File" row, its dot and its "success" in green.
  ASSERT_TRUE(ide->wait_until([&] {
    return ide->pixel(kDotX, kDotY) == Rgb::of(kIdleDot) &&
           band_has_green(ide->capture(), kGroupTop, kGroupBottom);
  })) << "no group card drawn";
  EXPECT_FALSE(band_has_green(ide->capture(), kGroupBottom, kGroupRowBottom));
  ASSERT_TRUE(ide->click(kPanelLeft + 100, (kGroupTop + kGroupBottom) / 2)) << ide->failure();
  EXPECT_TRUE(ide->wait_until([&] {
    return band_has_green(ide->capture(), kGroupBottom, kGroupRowBottom);
  })) << "the group did not unfold";

  ASSERT_TRUE(send(*ide, "change the value to 42"));
  ASSERT_TRUE(ide->wait_until([&] {
    const auto all = contents_of(only_thread_messages(*ide));
    return !all.empty() && all.back().starts_with("Proposal completed in ");
  })) << stored_threads(*ide).dump();
  EXPECT_EQ(ws_.read_file("project/src/value.js"), "module.exports = 1;\n");
  // The proposal's first file is opened in the editor: the stored session makes it active.
  EXPECT_TRUE(ide->wait_until([&] {
    const json session = json::parse(ide->stored("ide.session.v1").value_or(""), nullptr, false);
    return session.is_object() && session.value("active_file", json()) == "src/value.js";
  })) << ide->stored("ide.session.v1").value_or("(no stored session)");
  // The card's "Apply with auto-fix", filled with the accent above and below its label.
  ASSERT_TRUE(ide->wait_until([&] {
    return ide->pixel(kAutoFixX, kAutoFixY - 9) == Rgb::of(kDarkPalette.accent) &&
           ide->pixel(kAutoFixX, kAutoFixY + 9) == Rgb::of(kDarkPalette.accent);
  })) << "no proposal card: "
      << to_string(ide->pixel(kAutoFixX, kAutoFixY - 9));
  ASSERT_TRUE(
      ide->wait_until([&] { return !band_has_text(ide->capture(), kWorkingTop, kWorkingBottom); }));
  ASSERT_TRUE(ide->click(kAutoFixX, kAutoFixY)) << ide->failure();
  // While the first test run waits at its gate the panel is busy: the dot in the accent and the
  // working indicator below the input.
  ASSERT_TRUE(ide->wait_until([&] { return ws_.exists("first-run"); })) << ide->output();
  EXPECT_TRUE(ide->wait_until([&] {
    return ide->pixel(kDotX, kDotY) == Rgb::of(kDarkPalette.accent) &&
           band_has_text(ide->capture(), kWorkingTop, kWorkingBottom);
  })) << "no working indicator";
  ws_.write_file("gate", "");
  ASSERT_TRUE(ide->wait_until([&] {
    const auto all = contents_of(only_thread_messages(*ide));
    return !all.empty() && all.back().starts_with("Apply with auto-fix completed in ");
  })) << stored_threads(*ide).dump();
  EXPECT_EQ(ws_.read_file("project/src/value.js"), proposed);
  const json messages = only_thread_messages(*ide);
  const auto all = contents_of(messages);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], "apply_and_heal completed");
  std::vector<std::string> stages;
  for (const json& m : messages) {
    if (m.value("title", json()).is_string() && m["title"] == "Apply with auto-fix") {
      for (const json& row : m["activities"]) stages.push_back(row["label"]);
    }
  }
  ASSERT_FALSE(stages.empty()) << messages.dump();
  EXPECT_EQ(stages.front(), "Stage: Applying edits (0/3)");
  EXPECT_NE(std::find(stages.begin(), stages.end(), "Stage: Running tests (1/3)"), stages.end())
      << ::testing::PrintToString(stages);
  EXPECT_TRUE(ide->wait_until([&] { return ide->pixel(kDotX, kDotY) == Rgb::of(kIdleDot); }));
  road::close_cleanly(*ide);
}

bool reads_red(Rgb p) {
  return p.r > p.g + 60 && p.r > p.b + 40;
}
bool reads_green(Rgb p) {
  return p.g > p.r + 60 && p.g > p.b + 30;
}

// Any pixel within `margin` pixels of a laid-out text that `reads` (colours are smoothed at the
// edges of a rounded pill and of glyphs, so they are told apart by their hue).
bool any_around(const test::WindowImage& image, const test::LaidOut& text, int margin,
                bool (*reads)(Rgb)) {
  for (int y = static_cast<int>(text.y) - margin; y < static_cast<int>(text.bottom()) + margin;
       ++y) {
    for (int x = static_cast<int>(text.x) - margin; x < static_cast<int>(text.right()) + margin;
         ++x) {
      if (x >= 0 && y >= 0 && x < image.width && y < image.height && reads(image.at(x, y)))
        return true;
    }
  }
  return false;
}

// Any saved message, of any thread, whose content is `content`.
bool any_stored_message(const test::RealIde& ide, const std::string& content) {
  for (const json& thread : stored_threads(ide)) {
    if (!thread.contains("messages")) continue;
    for (const json& m : thread["messages"]) {
      if (m.value("content", "") == content) return true;
    }
  }
  return false;
}

// The texts of the window's last settled frame.
std::vector<std::string> laid_out_texts(const test::WindowLayout& layout) {
  std::vector<std::string> out;
  for (const test::LaidOut& e : layout.elements) {
    if (e.is_text()) out.push_back(e.text);
  }
  return out;
}

// A fresh start with no model set up, in English and in Russian: the question is answered with the
// variable to set, under the failed run's pill, while OLLAMA_API_KEY and OLLAMA_BASE_URL alone
// serve nothing. The places the answer names exist under those names, and the signed-out Assistant
// tab names each variable with what else it needs. Then each road they tell is taken as a user
// would: the variable set (with DeepSeek's address pointed at the scripted service), or the file's
// provider entries written with the program closed; the next start answers the same question
// from the scripted service.
TEST_F(RealChatRoad, WithNoModelSetUpTheAdviceNamesPlacesThatExistAndEachRoadItTellsServes) {
  struct Case {
    const char* locale;
    std::string answer;
    std::string pill;
    std::string settings_title;  // the window the advice names, then its tab
    std::string assistant_tab;
    std::string tab_text;  // {} is app-kv.json's path
  };
  const std::vector<Case> cases = {
      {"en",
       "[error] environment variable not found: DEEPSEEK_API_KEY (set it to your DeepSeek API key "
       "and start the program again: the variable is read when the program starts; Settings → "
       "Assistant tells how to use Ollama instead)",
       "error", "IDE Settings", "Assistant",
       "Signed out, the assistant talks to DeepSeek directly, with the key in DEEPSEEK_API_KEY. To "
       "use Ollama instead, close the program, put \"ide.provider.kind\": \"ollama\" and "
       "\"ide.provider.model\": a model your server has among the \"entries\" of {}, and set "
       "OLLAMA_API_KEY (empty for a server that needs no key) and OLLAMA_BASE_URL (for a server of "
       "your own). The variables and the file are read when the program starts. Signed in, it "
       "uses the models your account is allowed."},
      {"ru-RU",
       "[ошибка] переменная окружения не найдена: DEEPSEEK_API_KEY (задайте в ней ваш ключ API "
       "DeepSeek и запустите программу заново: переменная читается при запуске программы; как "
       "работать с Ollama, сказано в Настройки IDE → AI провайдеры)",
       "ошибка", "Настройки IDE", "AI провайдеры",
       "Без входа ассистент обращается к DeepSeek напрямую, с ключом из DEEPSEEK_API_KEY. Чтобы "
       "работать с Ollama, закрой программу, добавь \"ide.provider.kind\": \"ollama\" и "
       "\"ide.provider.model\": модель твоего сервера в \"entries\" файла {} и задай "
       "переменную OLLAMA_API_KEY (пустую для сервера без ключа) и OLLAMA_BASE_URL (адрес своего "
       "сервера). "
       "Переменные и файл читаются при запуске программы. После входа он работает с моделями, "
       "разрешёнными для твоего аккаунта."},
  };
  const std::string question = "What is the answer?";
  test::ModelScriptProgram deepseek(json::array({{{"text", "DeepSeek says 42."}}}).dump(),
                                    {"--wire", "deepseek"});
  ASSERT_FALSE(deepseek.url().empty()) << deepseek.output();
  test::ModelScriptProgram ollama(json::array({{{"text", "Ollama says 42."}}}).dump(),
                                  {"--wire", "ollama-native"});
  ASSERT_FALSE(ollama.url().empty()) << ollama.output();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    test::TempWorkspace ws{"vy-real-no-model"};
    ws.write_file("project/notes.txt", "the answer is 42\n");
    const std::filesystem::path store_file = ws.path("state") / "app-kv.json";
    // Every start: the project, no proxy, and the provider variables as `set` says.
    auto start_with = [&](std::map<std::string, std::string> stored,
                          std::vector<std::pair<std::string, std::string>> set) {
      test::RealIdeOptions options;
      options.state_dir = ws.path("state");
      options.stored = std::move(stored);
      options.args = {ws.path("project").string()};
      for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                               "all_proxy", "ALL_PROXY", "DEEPSEEK_API_KEY", "DEEPSEEK_BASE_URL",
                               "OLLAMA_API_KEY", "OLLAMA_BASE_URL", "OLLAMA_MODE"}) {
        options.env.push_back({name, std::nullopt});
      }
      for (auto& [name, value] : set) options.env.push_back({name, value});
      return road::start(display_, std::move(options));
    };

    // Only Ollama's variables: they serve nothing while the provider setting is DeepSeek's.
    auto ide = start_with({{"ide.ui.theme_mode", "dark"}, {"ide.provider.locale", c.locale}},
                          {{"OLLAMA_API_KEY", ""}, {"OLLAMA_BASE_URL", ollama.url()}});
    ASSERT_NE(ide->window(), 0u);
    {
      const auto layout = ide->layout();
      ASSERT_TRUE(layout) << ide->failure();
      EXPECT_TRUE(layout->text("deepseek-chat")) << "the model chip shows the default model";
    }
    ASSERT_TRUE(send(*ide, question));
    ASSERT_TRUE(ide->wait_until([&] {
      const json messages = only_thread_messages(*ide);
      return messages.size() >= 2 && messages[1].value("content", "") == c.answer;
    })) << stored_threads(*ide).dump();
    EXPECT_EQ(only_thread_messages(*ide)[1].value("run_failed", false), true);

    // The answer's pill is the failed one, with its border in the danger colour.
    std::optional<test::WindowLayout> layout;
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->text(c.pill) != nullptr;
    })) << ide->failure();
    EXPECT_EQ(layout->text(c.locale == std::string("en") ? "ready" : "готово"), nullptr);
    const test::LaidOut* pill = layout->text(c.pill);
    EXPECT_GT(pill->x, kPanelLeft);
    const test::WindowImage image = ide->capture();
    EXPECT_TRUE(any_around(image, *pill, 4, reads_red));
    EXPECT_FALSE(any_around(image, *pill, 4, reads_green));

    // The settings (the rail's last button): the window and the tab the answer names, and the
    // tab's account of the ways to a model, with the store file's real path.
    const test::LaidOut* gear = layout->div("activity-rail-button-4");
    ASSERT_NE(gear, nullptr);
    ASSERT_TRUE(ide->click(static_cast<int>(gear->x + gear->w / 2),
                           static_cast<int>(gear->y + gear->h / 2)))
        << ide->failure();
    std::string tab_text = c.tab_text;
    tab_text.replace(tab_text.find("{}"), 2, store_file.string());
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->text(tab_text) != nullptr;
    })) << ::testing::PrintToString(layout ? laid_out_texts(*layout) : std::vector<std::string>{});
    EXPECT_NE(layout->text(c.settings_title), nullptr);
    EXPECT_NE(layout->text(c.assistant_tab), nullptr);
    // Signed out the tab offers no provider to choose, which the answer does not ask for.
    EXPECT_EQ(layout->text("Ollama"), nullptr);
    road::close_cleanly(*ide);

    // The answer's road: the variable set, the program started again.
    ide = start_with({}, {{"DEEPSEEK_API_KEY", "sk-test"}, {"DEEPSEEK_BASE_URL", deepseek.url()}});
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(send(*ide, question));
    EXPECT_TRUE(ide->wait_until([&] { return any_stored_message(*ide, "DeepSeek says 42."); }))
        << stored_threads(*ide).dump();
    road::close_cleanly(*ide);

    // The tab's road to Ollama: with the program closed, the two entries put into the file, the
    // two variables set.
    {
      json top = json::parse(ws.read_file("state/app-kv.json"));
      top["entries"]["ide.provider.kind"] = "ollama";
      top["entries"]["ide.provider.model"] = "scripted-model";
      ws.write_file("state/app-kv.json", top.dump(2));
    }
    ide = start_with({}, {{"OLLAMA_API_KEY", ""}, {"OLLAMA_BASE_URL", ollama.url()}});
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(send(*ide, question));
    EXPECT_TRUE(ide->wait_until([&] { return any_stored_message(*ide, "Ollama says 42."); }))
        << stored_threads(*ide).dump();
    road::close_cleanly(*ide);
  }
}

// The first text of the assistant column equal to `text`.
const test::LaidOut* panel_text(const test::WindowLayout& layout, const std::string& text) {
  for (const test::LaidOut& e : layout.elements) {
    if (e.is_text() && e.text == text && e.x > kPanelLeft) return &e;
  }
  return nullptr;
}

// What the editor's status line reads on its right: "saved | lines: 3" for a document, the
// review's counts while the review is drawn.
std::string editor_status_right(test::RealIde& ide) {
  const std::optional<test::WindowLayout> layout = ide.layout();
  const test::LaidOut* status = layout ? layout->div("editor-status-right") : nullptr;
  if (status == nullptr) return "";
  std::string out;
  for (const test::LaidOut* text : layout->texts_in(*status)) out += text->text;
  return out;
}

::testing::AssertionResult press_text(test::RealIde& ide, const std::string& text) {
  const std::optional<test::WindowLayout> layout = ide.layout();
  if (!layout) return ::testing::AssertionFailure() << ide.failure();
  const test::LaidOut* found = panel_text(*layout, text);
  if (found == nullptr) return ::testing::AssertionFailure() << "no \"" << text << "\" drawn";
  if (!ide.click(static_cast<int>(found->x + found->w / 2),
                 static_cast<int>(found->y + found->h / 2))) {
    return ::testing::AssertionFailure() << ide.failure();
  }
  return ::testing::AssertionSuccess();
}

// Discard pressed on the card while the auto-fix cycle waits on its first test run is refused and
// says why; the proposal's tab shows what the cycle wrote, as saved, and after the repair the
// repaired text. The tab never calls a text saved that the disk does not hold.
TEST_F(RealChatRoad, DiscardWhileAnAutoFixRunsIsRefusedAndTheTabShowsWhatTheCycleWrote) {
  struct Case {
    const char* locale;
    std::string auto_fix, discard, refused, saved;
  };
  const std::vector<Case> cases = {
      {"en", "Apply with auto-fix", "Discard", "Auto-fix is running: Stop it first", "saved"},
      {"ru-RU", "Применить с автоисправлением", "Отменить",
       "Идёт автоисправление: сначала остановите его", "сохранён"},
  };
  const std::string original = "module.exports = 1;\n";
  const std::string proposed = "// proposed\nmodule.exports = 2;\n";
  const std::string repaired = "// repaired\n// by\n// the cycle\nmodule.exports = 42;\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    test::TempWorkspace ws{"vy-real-discard"};
    ws.write_file("project/package.json",
                  R"({"name":"road","version":"1.0.0","scripts":{"test":"node test.js"}})");
    ws.write_file("project/test.js", failing_once_test(ws.path("first-run"), ws.path("gate")));
    ws.write_file("project/src/value.js", original);
    const json script =
        json::array({{{"text", edit_reply("set the value", "src/value.js", proposed)}},
                     {{"text", edit_reply("repair", "src/value.js", repaired)}}});
    test::ModelScriptProgram model(script.dump(), {"--wire", "ollama"});
    ASSERT_FALSE(model.url().empty()) << model.output();
    auto ide = start(model, ws, c.locale);
    ASSERT_NE(ide->window(), 0u);
    const auto saved_as = [&](int lines) {
      return c.saved + (c.locale == std::string("en") ? " | lines: " : " | строк: ") +
             std::to_string(lines);
    };

    ASSERT_TRUE(send(*ide, "change the value to 42"));
    ASSERT_TRUE(ide->wait_until([&] {
      const auto layout = ide->layout();
      return layout && panel_text(*layout, c.auto_fix) != nullptr &&
             ide->pixel(kDotX, kDotY) == Rgb::of(kIdleDot);
    })) << "no proposal card\n"
        << stored_threads(*ide).dump();
    ASSERT_TRUE(press_text(*ide, c.auto_fix));

    // The first test run waits at its gate: the proposal is on disk, and its tab shows it.
    ASSERT_TRUE(ide->wait_until([&] { return ws.exists("first-run"); })) << ide->output();
    EXPECT_EQ(ws.read_file("project/src/value.js"), proposed);
    EXPECT_TRUE(ide->wait_until([&] { return editor_status_right(*ide) == saved_as(3); }))
        << editor_status_right(*ide);

    ASSERT_TRUE(press_text(*ide, c.discard));
    EXPECT_TRUE(ide->wait_until([&] {
      const auto layout = ide->layout();
      return layout && panel_text(*layout, c.refused) != nullptr;
    })) << "the refusal is not on the card";
    // Still the cycle's: the card stays, with its Discard.
    {
      const auto layout = ide->layout();
      ASSERT_TRUE(layout) << ide->failure();
      EXPECT_NE(panel_text(*layout, c.discard), nullptr);
    }

    ws.write_file("gate", "");
    ASSERT_TRUE(ide->wait_until([&] {
      return ws.read_file("project/src/value.js") == repaired &&
             ide->pixel(kDotX, kDotY) == Rgb::of(kIdleDot);
    })) << stored_threads(*ide).dump();
    EXPECT_TRUE(ide->wait_until([&] { return editor_status_right(*ide) == saved_as(5); }))
        << editor_status_right(*ide);
    EXPECT_EQ(ws.read_file("project/src/value.js"), repaired);
    road::close_cleanly(*ide);
  }
}

// The program killed while an answer streams keeps what it had received: started again, the
// thread shows the question, the text stored before the kill and the failed run's pill.
TEST_F(RealChatRoad, AKillWhileAnAnswerStreamsKeepsTheTextReceivedAndShowsTheRunFailed) {
  struct Case {
    const char* locale;
    std::string pill;
    std::string ready;
  };
  for (const Case& c : {Case{"en", "error", "ready"}, Case{"ru-RU", "ошибка", "готово"}}) {
    SCOPED_TRACE(c.locale);
    test::TempWorkspace ws{"vy-real-kill"};
    ws.write_file("project/notes.txt", "the answer is 42\n");
    std::vector<std::string> pieces;
    for (int i = 1; i <= 97; ++i) pieces.push_back("word" + std::to_string(i) + " ");
    test::ModelScriptProgram model(json::array({{{"text", pieces}, {"delay_ms", 250}}}).dump(),
                                   {"--wire", "ollama"});
    ASSERT_FALSE(model.url().empty()) << model.output();
    test::RealIdeOptions options;
    options.state_dir = ws.path("state");
    options.stored = {{"ide.ui.theme_mode", "dark"},
                      {"ide.provider.locale", c.locale},
                      {"ide.provider.kind", "ollama"},
                      {"ide.provider.base_url", model.url()},
                      {"ide.provider.model", "scripted-model"}};
    options.args = {ws.path("project").string()};
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "OLLAMA_API_KEY", "OLLAMA_BASE_URL", "OLLAMA_MODE"}) {
      options.env.push_back({name, std::nullopt});
    }
    test::RealIdeOptions again = options;
    again.stored.clear();  // the second start reads what the first one left
    auto ide = road::start(display_, std::move(options));
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(send(*ide, "Tell me a long story"));

    // Killed once the stored answer holds a few pieces, while it still streams.
    ASSERT_TRUE(ide->wait_until([&] {
      const json messages = only_thread_messages(*ide);
      return messages.size() >= 2 && messages[1].value("streaming", false) &&
             messages[1].value("content", "").size() >= 3 * pieces[0].size();
    })) << stored_threads(*ide).dump();
    ide->signal(SIGKILL);
    EXPECT_EQ(ide->wait_exit(), -1);
    const json stored = only_thread_messages(*ide);
    ASSERT_GE(stored.size(), 2u) << stored.dump();
    const std::string received = stored[1].value("content", "");
    std::string prefix;
    std::size_t count = 0;
    while (count < pieces.size() && prefix.size() < received.size()) prefix += pieces[count++];
    EXPECT_EQ(received, prefix);
    EXPECT_LT(count, pieces.size());
    ide.reset();

    auto restarted = road::start(display_, std::move(again));
    ASSERT_NE(restarted->window(), 0u);
    std::optional<test::WindowLayout> layout;
    const std::string text(trim_white_space(received));
    ASSERT_TRUE(restarted->wait_until([&] {
      layout = restarted->layout();
      if (!layout || !layout->text("Tell me a long story") || !layout->text(c.pill)) return false;
      return std::any_of(layout->elements.begin(), layout->elements.end(),
                         [&](const test::LaidOut& e) {
                           return e.is_text() && e.text.find(text) != std::string::npos;
                         });
    })) << "the restored thread does not show the question, the text and the failed pill";
    EXPECT_EQ(layout->text(c.ready), nullptr);
    const test::LaidOut* pill = layout->text(c.pill);
    EXPECT_GT(pill->x, kPanelLeft);
    const test::WindowImage image = restarted->capture();
    EXPECT_TRUE(any_around(image, *pill, 4, reads_red));
    EXPECT_FALSE(any_around(image, *pill, 4, reads_green));
    road::close_cleanly(*restarted);
  }
}

// Stop pressed while a tool call runs a task that never ends: the call's row and its group read
// stopped, never running, in the window and the stored thread, and again after a restart.
TEST_F(RealChatRoad, AStopDuringAToolCallEndsItsGroupStoppedBeforeAndAfterARestart) {
  struct Case {
    const char* locale;
    std::string stopped;
    std::string running;
  };
  for (const Case& c :
       {Case{"en", "stopped", "running"}, Case{"ru-RU", "остановлено", "выполняется"}}) {
    SCOPED_TRACE(c.locale);
    test::TempWorkspace ws{"vy-real-stop-tool"};
    const std::filesystem::path started = ws.path("started");
    ws.write_file("project/package.json",
                  R"({"name":"road","version":"1.0.0","scripts":{"test":"node test.js"}})");
    ws.write_file("project/test.js", "require('fs').writeFileSync(" +
                                         json(started.string()).dump() +
                                         ", 'x');\nsetInterval(() => {}, 1000);\n");
    test::ModelScriptProgram model(
        json::array({{{"tool", "run_workspace_task"}, {"args", {{"kind", "test"}}}},
                     {{"text", "never asked"}}})
            .dump(),
        {"--wire", "ollama"});
    ASSERT_FALSE(model.url().empty()) << model.output();
    test::RealIdeOptions options;
    options.state_dir = ws.path("state");
    options.stored = {{"ide.ui.theme_mode", "dark"},
                      {"ide.provider.locale", c.locale},
                      {"ide.provider.kind", "ollama"},
                      {"ide.provider.base_url", model.url()},
                      {"ide.provider.model", "scripted-model"}};
    options.args = {ws.path("project").string()};
    options.env = {{"NPM_CONFIG_UPDATE_NOTIFIER", "false"}, {"NO_UPDATE_NOTIFIER", "1"}};
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "OLLAMA_API_KEY", "OLLAMA_BASE_URL", "OLLAMA_MODE"}) {
      options.env.push_back({name, std::nullopt});
    }
    test::RealIdeOptions again = options;
    again.stored.clear();  // the second start reads what the first one left
    auto ide = road::start(display_, std::move(options));
    ASSERT_NE(ide->window(), 0u);
    ASSERT_TRUE(send(*ide, "Run the tests"));
    ASSERT_TRUE(ide->wait_until([&] { return std::filesystem::exists(started); }))
        << "the task never started\n"
        << ide->output();
    ASSERT_TRUE(ide->click(kSendX, kSendY)) << ide->failure();

    // The stored thread: the run's note is there and no row still runs; the call's row stopped.
    json group;
    ASSERT_TRUE(ide->wait_until([&] {
      const json messages = only_thread_messages(*ide);
      if (messages.size() < 4 || messages.back().value("role", "") != "system") return false;
      for (const json& m : messages) {
        if (m.value("compact", false)) group = m;
      }
      return !group.is_null();
    })) << stored_threads(*ide).dump();
    ASSERT_EQ(group["activities"].size(), 1u) << group.dump();
    EXPECT_EQ(group["activities"][0]["status"], "Failed");
    EXPECT_EQ(group["activities"][0].value("stopped", false), true);
    std::optional<test::WindowLayout> layout;
    EXPECT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->text(c.stopped) && !layout->text(c.running);
    })) << "the group does not read stopped";
    road::close_cleanly(*ide);
    ide.reset();

    auto restarted = road::start(display_, std::move(again));
    ASSERT_NE(restarted->window(), 0u);
    EXPECT_TRUE(restarted->wait_until([&] {
      layout = restarted->layout();
      return layout && layout->text("Run the tests") && layout->text(c.stopped) &&
             !layout->text(c.running);
    })) << "the restored group does not read stopped";
    road::close_cleanly(*restarted);
  }
}

}  // namespace
}  // namespace vy::app
