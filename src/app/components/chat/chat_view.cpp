// Construction, the poll loop and the bookkeeping of one run: its start and the manual stop.

#include "app/components/chat/chat_view.h"

#include <utility>

#include "app/components/chat/chat_messages.h"
#include "app/components/chat/run_texts.h"
#include "app/state/review_state.h"
#include "core/support/unicode.h"

namespace vy::app {

using ui::App;
using ui::Context;
using ui::Entity;
using ui::Window;

// The clock is kept as a raw pointer, so one passed in the options must outlive the view.
ChatView::ChatView(std::shared_ptr<AppState> state_in, ChatViewOptions options)
    : state(std::move(state_in)),
      starters(options.starters ? std::move(options.starters) : real_run_starters()),
      clock(options.clock ? options.clock : &system_clock()) {}

Entity<ChatView> ChatView::create(Window& window, App& app, std::shared_ptr<AppState> state,
                                  ChatViewOptions options) {
  // Taken out first, because the options are moved into the view before the timer below needs the
  // period.
  const std::chrono::milliseconds period = options.poll_period;
  return app.new_entity<ChatView>([&](Context<ChatView>& cx) {
    ChatView view(std::move(state), std::move(options));
    // The render gives the input the placeholder of the UI language when it changes.
    view.input_russian = view.is_russian();
    view.input = TextInput::create(window, cx.app(), chat_input_placeholder(view.input_russian));
    cx.subscribe<TextInputEvent>(
        view.input, [](ChatView& self, const TextInputEvent& event, Context<ChatView>& vcx) {
          self.on_input_event(event, vcx);
        });
    cx.every(period, [](ChatView& self, Context<ChatView>& vcx) { self.run_poll_loop(vcx); });
    return view;
  });
}

std::string chat_input_placeholder(bool russian) {
  return russian ? "Введите сообщение...  (Enter для отправки)"
                 : "Type a message...  (Enter to send)";
}

bool ChatView::is_russian() const {
  return ui_locale_is_russian(*state);
}

bool ChatView::is_busy() const {
  return run_phase == RunPhase::Running || run_task.has_value() || run_events.has_value();
}

void ChatView::on_input_event(const TextInputEvent& event, Context<ChatView>& cx) {
  if (const auto* submitted = event.get<TextInputEvent::Submitted>()) {
    submit_input(submitted->text, cx);
  }
}

void ChatView::run_poll_loop(Context<ChatView>& cx) {
  // Drained first, so the save below can include what this tick brought and the busy test sees a
  // run that ended in it.
  const bool changed = drain_run_events(cx);
  save_streaming_thread();
  // The exchange empties the slot as it reads it, so an instruction reaches the input once and
  // later ticks do not overwrite what the user types.
  std::optional<std::string> pending = std::exchange(*state->pending_assistant_prompt.write(), {});
  if (pending) {
    input.update(cx.app(), [&](TextInput& in, Context<TextInput>& icx) {
      in.set_text(std::move(*pending), icx);
    });
  }
  if (is_busy()) {
    const auto now = clock->monotonic_now();
    // Keeps the working indicator moving when no events come: with 50 ms ticks, about every fifth
    // one repaints. A tick inside the period falls through to the last line, so a change still
    // repaints at once.
    if (!last_repaint_at || now - *last_repaint_at >= kBusyRepaintPeriod) {
      last_repaint_at = now;
      cx.notify();
      return;
    }
  } else {
    last_repaint_at.reset();
  }
  if (changed) cx.notify();
}

std::uint64_t ChatView::begin_run(std::string_view text) {
  // Ids only grow within a view, so an answer left by an earlier run cannot match the new run's
  // id.
  const std::uint64_t id = next_run_id++;
  active_run_id = id;
  active_group_key.reset();
  active_group_title.reset();
  run_started_at = clock->monotonic_now();
  last_repaint_at = run_started_at;
  prompt_chars = count_scalar_values(text);
  output_chars = 0;
  stop_requested = false;
  stream_unsaved = false;
  stream_save_due = false;
  // Counting from the start puts the first periodic save 900 ms into the run instead of on the
  // first change.
  stream_saved_at = run_started_at;
  return id;
}

void ChatView::save_streaming_thread() {
  if (run_phase != RunPhase::Running || active_run_kind != RunKind::Assistant) return;
  // A due save skips both tests below. Otherwise there must be a change and 900 ms since the last
  // save: a change 300 ms after a save waits for the first tick at 900 ms or later.
  if (!stream_save_due) {
    if (!stream_unsaved) return;
    if (stream_saved_at && clock->monotonic_now() - *stream_saved_at < kStreamSavePeriod) return;
  }
  save_active_chat_thread_on_worker(state);
  stream_unsaved = false;
  stream_save_due = false;
  stream_saved_at = clock->monotonic_now();
}

std::string ChatView::format_run_usage_note(std::string_view label) const {
  // The qualified name is needed: inside the class the member of the same name hides the free
  // function.
  return vy::app::format_run_usage_note(label, {run_started_at, prompt_chars, output_chars},
                                        clock->monotonic_now(), is_russian());
}

void ChatView::stop_run(Context<ChatView>& cx) {
  if (!is_busy()) return;
  // This branch leaves the phase, task and receiver in place, so the view stays busy until the
  // apply ends.
  if (active_run_kind != RunKind::Assistant) {
    // Once writing has begun an apply is not cut short: a plain apply runs to its end, an
    // auto-fix is asked to stop and rolls back first. Its own end reports what happened.
    stop_requested = true;
    if (active_run_kind == RunKind::ApplyWithAutoHeal && run_task) run_task->abort();
    state->review.write()->apply_status =
        localized(*state, "Finishing the current step…", "Завершается текущий шаг…");
    cx.notify();
    return;
  }
  // Built before the bookkeeping is cleared, because the note reads run_started_at.
  const std::string note =
      format_run_usage_note(is_russian() ? "Запуск остановлен вручную" : "Run stopped manually");
  // The exchange empties the field before the abort; with the receiver taken the same way and the
  // phase set to Idle, is_busy turns false.
  if (std::optional<TaskHandle> task = std::exchange(run_task, std::nullopt)) task->abort();
  if (std::optional<ChatRunReceiver> events = std::exchange(run_events, std::nullopt)) {
    events->close();
  }
  cancel_proposal_apply(*state, localized(*state, "Apply with auto-fix cancelled",
                                          "Применение + исправление отменено"));
  run_phase = RunPhase::Idle;
  end_stopped_rows();
  {
    // The lookup needs active_run_id, so it comes before clear_run_bookkeeping. The block releases
    // the write guard before the messages are written again for the note.
    auto messages = state->chat_messages.write();
    if (ChatMessageView* answer = find_streaming_answer(*messages, active_run_id)) {
      answer->streaming = false;
      answer->content += is_russian() ? "\n[отменено]" : "\n[cancelled]";
    }
  }
  clear_run_bookkeeping();
  state->chat_messages.write()->push_back(system_message(note));
  // Saved after both edits, so the stored thread has the cancelled answer and the note beneath it.
  save_active_chat_thread(*state);
  set_status(*state, localized(*state, "Assistant run cancelled", "Запуск ассистента отменен"));
  cx.notify();
}

// The character counts are left as they are; begin_run sets them anew.
void ChatView::clear_run_bookkeeping() {
  active_run_id.reset();
  active_group_key.reset();
  active_group_title.reset();
  run_started_at.reset();
  last_repaint_at.reset();
  active_run_kind = RunKind::Assistant;
  stop_requested = false;
}

}  // namespace vy::app
