// The chat panel in a headless 420 × 800 window (render, layout and paint into the window's
// image):
//   - a frame while one delta streams into the last message of a 500-message thread against the
//     same with a 20-message thread. Goal: ratio ≤ 1.5.
//   - a frame with a proposal card of 12 files of 5,000 lines against 12 files of 20 lines.
//     Goal: ratio ≤ 1.5.
//   - with a 200 KB answer in view against a 2 KB one: a redraw of the panel, a keystroke in the
//     chat input (a letter typed, then erased), and a frame while a delta streams into the answer.
//     Goal: ratio ≤ 1.5 each.
//   - a frame while a word streams into an answer of one line (JSON without a line break) of
//     1 MB, and of 4 MB, against one of 2 KB. Goal: ratio ≤ 1.5, of the mean and of the longest
//     frame; at the end each answer is drawn whole, its end in the list's view.
// The two sides of a streaming pair stream words of their own ("word" and "ward"): with the same
// words, the open paragraph of both answers is the same text at the same moment, and the baseline,
// which draws second, found its lines already shaped and wrapped by our side in the shared text
// caches, doing less work than our side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/components/chat/chat_view.h"
#include "app/components/chat/text_shaping/chat_text_shaping.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

std::string answer_text(std::size_t i) {
  return "## Step " + std::to_string(i) +
         "\nThe change touches the parser and the **index**.\n- first point\n- second point\n"
         "| file | lines |\n|---|---|\n| a.rs | 12 |\n\n```rust\nfn main() {}\n```\n";
}

// An answer of about `bytes` bytes on one line (JSON without line breaks).
std::string one_line_answer(std::size_t bytes) {
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i)
    s += "{\"id\": " + std::to_string(i) + ", \"name\": \"item\", \"tags\": [\"a\", \"b\"]}, ";
  return s;
}

// An answer of about `bytes` bytes: the blocks of answer_text, again and again.
std::string long_answer(std::size_t bytes) {
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i) s += answer_text(i) + "\n";
  return s;
}

std::string file_text(std::size_t lines, char variant) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) {
    s += "line ";
    s += std::to_string(i);
    if (i % 50 == 7) s.push_back(variant);
    s += " of the generated file\n";
  }
  return s;
}

struct PanelHarness {
  explicit PanelHarness(ui::TestApp& t) {
    root = std::filesystem::temp_directory_path() / "vy-chat-bench";
    std::filesystem::create_directories(root);
    state = std::make_shared<AppState>(std::make_shared<Runtime>(1), unwired_job_launcher(),
                                       std::make_shared<MemoryCredentialStore>());
    state->workspace.write()->workspace_root = root;
    state->provider_settings.write()->model = "deepseek-chat";
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{420, 800}, [&](ui::Window& w, ui::App& app) {
          view = ChatView::create(w, app, state);
          return ui::AnyView(view);
        });
  }
  void thread(std::size_t messages) {
    auto m = state->chat_messages.write();
    for (std::size_t i = 0; i < messages; ++i) {
      ChatMessageView v;
      v.role = i % 2 ? ChatRole::Assistant : ChatRole::User;
      v.content = i % 2 ? answer_text(i) : "Question number " + std::to_string(i);
      m->push_back(std::move(v));
    }
    m->back().streaming = true;
  }
  void answer(std::size_t bytes, bool streaming) {
    ChatMessageView question;
    question.role = ChatRole::User;
    question.content = "Explain the parser";
    ChatMessageView answer;
    answer.role = ChatRole::Assistant;
    answer.content = one_line ? one_line_answer(bytes) : long_answer(bytes);
    answer.streaming = streaming;
    *state->chat_messages.write() = {question, answer};
    frame();
    frame();  // at the end of the answer, where a new one is read
  }
  // A word streams into the answer; every 16th ends a line and every 64th a paragraph, as prose
  // arrives.
  void stream_word() {
    ++words;
    std::string piece = word + " ";
    if (!one_line && words % 64 == 0) {
      piece += "\n\n";
    } else if (!one_line && words % 16 == 0) {
      piece += "\n";
    }
    state->chat_messages.write()->back().content += piece;
    frame();
  }
  void focus_input() {
    ui::App& app = window->window().app();
    window->window().focus(view.read(app).input.read(app).focus_handle());
    window->draw_if_needed();
  }
  void keystroke() {
    window->type("x");
    window->render();
    window->key("backspace");
    window->render();
  }
  void proposal(std::size_t lines) {
    Proposal p;
    p.summary = "Twelve files";
    for (int i = 0; i < 12; ++i) {
      ProposalFile f;
      f.path = "src/file_" + std::to_string(i) + ".rs";
      f.original = file_text(lines, 'a');
      f.proposed = file_text(lines, 'b');
      p.files.push_back(std::move(f));
    }
    p.selected_file = p.files.front().path;
    *state->review.write() = std::move(p);
  }
  void delta() {
    state->chat_messages.write()->back().content += " " + word;
    frame();
  }
  void frame() {
    view.update(window->window().app(), [](ChatView&, ui::Context<ChatView>& cx) { cx.notify(); });
    window->draw_if_needed();
    window->render();
  }
  // The last answer is drawn whole as one text, and its end lies in the message list's view.
  bool answer_end_shown() {
    const std::string whole = normalize_chat_markdown(state->chat_messages.read()->back().content);
    const auto drawn = window->find_by_text(whole);
    const auto list = window->find_by_id("chat-messages");
    return drawn && list && drawn->bounds.bottom() > list->bounds.top() &&
           drawn->bounds.bottom() <= list->bounds.bottom() + 0.5f;
  }

  std::filesystem::path root;
  std::size_t words = 0;
  std::string word = "word";  // what this side streams
  bool one_line = false;      // the answer and what streams into it hold no line break
  std::shared_ptr<AppState> state;
  ui::Entity<ChatView> view;
  std::unique_ptr<ui::TestWindow> window;
};

// time_pair with the longest frame of each side as well: a stall of one frame is what a reader of
// a streaming answer sees.
template <class Ours, class Theirs>
void time_pair_with_longest(benchmark::State& state, const std::string& ours_name, Ours ours,
                            const std::string& theirs_name, Theirs theirs) {
  using clock = std::chrono::steady_clock;
  std::chrono::duration<double, std::milli> ours_longest{0}, theirs_longest{0};
  const auto timed = [](auto& run, auto& longest) {
    const auto t0 = clock::now();
    run();
    longest = std::max<std::chrono::duration<double, std::milli>>(longest, clock::now() - t0);
  };
  vy::bench::time_pair(
      state, ours_name, [&] { timed(ours, ours_longest); }, theirs_name,
      [&] { timed(theirs, theirs_longest); });
  state.counters[ours_name + "_longest_ms"] = ours_longest.count();
  state.counters[theirs_name + "_longest_ms"] = theirs_longest.count();
  state.counters["longest_ratio"] = ours_longest.count() / theirs_longest.count();
}

void BM_StreamingDelta500MessagesVs20(benchmark::State& state) {
  ui::TestApp t;
  PanelHarness large(t), small(t);
  large.thread(vy::bench::sized<std::size_t>(500, 100));
  small.thread(20);
  small.word = "ward";
  large.frame();
  small.frame();
  vy::bench::time_pair(
      state, "messages_500", [&] { large.delta(); }, "messages_20", [&] { small.delta(); });
  state.counters["goal_ratio"] = 1.5;
}

void BM_ProposalCard5000LinesVs20(benchmark::State& state) {
  ui::TestApp t;
  PanelHarness large(t), small(t);
  large.proposal(vy::bench::sized<std::size_t>(5000, 500));
  small.proposal(20);
  large.frame();
  small.frame();
  vy::bench::time_pair(
      state, "lines_5000", [&] { large.frame(); }, "lines_20", [&] { small.frame(); });
  state.counters["goal_ratio"] = 1.5;
}

void BM_Redraw200KbAnswerVs2Kb(benchmark::State& state) {
  ui::TestApp t;
  PanelHarness large(t), small(t);
  large.answer(vy::bench::sized<std::size_t>(200'000, 20'000), false);
  small.answer(2'000, false);
  vy::bench::time_pair(
      state, "answer_200kb", [&] { large.frame(); }, "answer_2kb", [&] { small.frame(); });
  state.counters["goal_ratio"] = 1.5;
}

void BM_Keystroke200KbAnswerVs2Kb(benchmark::State& state) {
  ui::TestApp t;
  // Without the input's key map the backspace is not an edit and the typed text grows every
  // keystroke.
  (void)app::bind_text_input_keys(t.app());
  PanelHarness large(t), small(t);
  large.answer(vy::bench::sized<std::size_t>(200'000, 20'000), false);
  small.answer(2'000, false);
  large.focus_input();
  small.focus_input();
  vy::bench::time_pair(
      state, "answer_200kb", [&] { large.keystroke(); }, "answer_2kb", [&] { small.keystroke(); });
  state.counters["goal_ratio"] = 1.5;
}

void BM_StreamingInto200KbAnswerVs2Kb(benchmark::State& state) {
  ui::TestApp t;
  PanelHarness large(t), small(t);
  large.answer(vy::bench::sized<std::size_t>(200'000, 20'000), true);
  small.answer(2'000, true);
  small.word = "ward";
  vy::bench::time_pair(
      state, "answer_200kb", [&] { large.stream_word(); }, "answer_2kb",
      [&] { small.stream_word(); });
  state.counters["goal_ratio"] = 1.5;
}

}  // namespace

// A frame while a word streams into an answer of one line of 1 MB, against one of 2 KB.
void BM_StreamingIntoOneLine1MbAnswerVs2Kb(benchmark::State& state) {
  ui::TestApp t;
  PanelHarness large(t), small(t);
  large.one_line = small.one_line = true;
  large.answer(vy::bench::sized<std::size_t>(1'000'000, 20'000), true);
  small.answer(2'000, true);
  small.word = "ward";
  time_pair_with_longest(
      state, "one_line_1mb", [&] { large.stream_word(); }, "one_line_2kb",
      [&] { small.stream_word(); });
  state.counters["goal_ratio"] = 1.5;
  if (!large.answer_end_shown() || !small.answer_end_shown()) {
    state.SkipWithError("a streamed answer is not drawn whole with its end in view");
  }
}

// The same with an answer of one line of 4 MB.
void BM_StreamingIntoOneLine4MbAnswerVs2Kb(benchmark::State& state) {
  ui::TestApp t;
  PanelHarness large(t), small(t);
  large.one_line = small.one_line = true;
  large.answer(vy::bench::sized<std::size_t>(4'000'000, 20'000), true);
  small.answer(2'000, true);
  small.word = "ward";
  time_pair_with_longest(
      state, "one_line_4mb", [&] { large.stream_word(); }, "one_line_2kb",
      [&] { small.stream_word(); });
  state.counters["goal_ratio"] = 1.5;
  if (!large.answer_end_shown() || !small.answer_end_shown()) {
    state.SkipWithError("a streamed answer is not drawn whole with its end in view");
  }
}

BENCHMARK(BM_StreamingDelta500MessagesVs20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_ProposalCard5000LinesVs20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_Redraw200KbAnswerVs2Kb)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_Keystroke200KbAnswerVs2Kb)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_StreamingIntoOneLine1MbAnswerVs2Kb)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_StreamingIntoOneLine4MbAnswerVs2Kb)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_StreamingInto200KbAnswerVs2Kb)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
