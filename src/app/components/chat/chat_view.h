#pragma once
// The assistant panel of the workspace window. The controller half (chat_view*.cpp but the render)
// sends messages as assistant runs, drains each run's events every 50 ms into the conversation
// (AppState::chat_messages) and the proposal under review (AppState::review), stops runs and acts
// on the proposal. The render (chat_view_render.cpp) draws the panel from these fields and from
// copies of state members; it keeps nothing of the state between frames.
//
// Busy: a run is Running or the view holds its task or its receiver. Sending, applying and
// reworking refuse while busy. Only the UI thread touches the fields.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/components/chat/panel/message_list.h"
#include "app/components/chat/run_starters.h"
#include "app/components/text_input/text_input.h"
#include "app/llm_bridge/architect_run.h"
#include "app/llm_bridge/run_events.h"
#include "app/state/app_state.h"
#include "core/runtime/task.h"
#include "core/support/clock.h"
#include "ui/ui.h"

namespace vy::app {

// Only Running is ever tested; Failed and Finished both mean "ended".
enum class RunPhase : std::uint8_t { Idle = 0, Running = 1, Failed = 2, Finished = 3 };

// What the run in progress does: a stop tears an assistant run down at once, but lets an apply
// finish (a plain apply is not aborted; an auto-fix is asked to stop and rolls back first).
enum class RunKind : std::uint8_t { Assistant = 0, Apply = 1, ApplyWithAutoHeal = 2 };

// Where the message list was when a fold toggle changed it, for the render to restore.
struct ChatScrollAnchor {
  std::uint64_t row = 0;
  float horizontal = 0;
  float row_offset = 0;
  friend bool operator==(const ChatScrollAnchor&, const ChatScrollAnchor&) = default;
};

struct ChatScrollExtent {
  std::optional<float> width;
  std::optional<float> height;
  friend bool operator==(const ChatScrollExtent&, const ChatScrollExtent&) = default;
};

struct ChatViewOptions {
  std::shared_ptr<RunStarters> starters;  // null: real_run_starters()
  const Clock* clock = nullptr;           // null: system_clock(); run times and repaint throttle
  std::chrono::milliseconds poll_period{50};
};

inline constexpr std::size_t kMaxEventsPerTick = 96;

// The message input's placeholder in the UI language.
std::string chat_input_placeholder(bool russian);
inline constexpr std::chrono::milliseconds kBusyRepaintPeriod{250};
// While an answer streams the thread is stored this often (and at each tool call), so a program
// that is killed keeps what it received, never more than a second of it lost.
inline constexpr std::chrono::milliseconds kStreamSavePeriod{900};

class ChatView {
 public:
  static ui::Entity<ChatView> create(ui::Window& window, ui::App& app,
                                     std::shared_ptr<AppState> state, ChatViewOptions options = {});

  ui::AnyElement render(ui::Window& window, ui::Context<ChatView>& cx);

  // ---- Lifecycle and runs ----
  // One tick of the poll loop (the timer calls it every poll period): drains the run, moves a
  // pending instruction into the input, and repaints when something changed or, while busy, at
  // most every 250 ms.
  void run_poll_loop(ui::Context<ChatView>& cx);
  // Starts a run's bookkeeping: a fresh id (1, 2, ...), no group, the start instant and the prompt
  // size; returns the id. The caller sets the phase, the receiver and the task.
  std::uint64_t begin_run(std::string_view text);
  // The manual stop. Idle: nothing at all. An assistant run: aborted, its receiver closed, the
  // streaming answer ends with "\n[cancelled]", a usage note, saved, status. An apply: kept until
  // it ends by itself (an auto-fix is asked to stop) and shown as finishing its current step.
  void stop_run(ui::Context<ChatView>& cx);
  bool is_russian() const;
  bool is_busy() const;
  void on_input_event(const TextInputEvent& event, ui::Context<ChatView>& cx);

  // ---- Sending ----
  // Picks the request kind from the wording and sends.
  void submit_input(std::string text, ui::Context<ChatView>& cx);
  void send_message(std::string text, ArchitectRequestKind kind, ui::Context<ChatView>& cx);
  // The closing note of the current (or last) run, with the elapsed time counted up to now.
  std::string format_run_usage_note(std::string_view label) const;

  // ---- Run events ----
  // Applies at most 96 waiting events; true when one was applied or the channel broke.
  bool drain_run_events(ui::Context<ChatView>& cx);

  // ---- Controls of the panel ----
  void on_send_click(ui::Context<ChatView>& cx);
  void on_stop_click(ui::Context<ChatView>& cx);
  void open_model_picker(ui::Context<ChatView>& cx);
  void open_chat_history(ui::Context<ChatView>& cx);
  // "+": stops a run that is busy, then starts an empty conversation.
  void new_chat(ui::Context<ChatView>& cx);
  void toggle_reasoning_fold(const std::string& key, ui::Context<ChatView>& cx);
  void toggle_group_fold(const std::string& key, ui::Context<ChatView>& cx);
  void select_proposal_file(const std::string& path, ui::Context<ChatView>& cx);
  // A preset of the empty thread: sent with its own kind, no intent detection.
  void send_preset(std::string prompt, ArchitectRequestKind kind, ui::Context<ChatView>& cx);

  // ---- Proposal actions (also reached from the editor's review commands) ----
  void apply_proposal(ui::Context<ChatView>& cx);
  void apply_proposal_with_auto_heal(ui::Context<ChatView>& cx);
  void rework_proposal(ui::Context<ChatView>& cx);
  void discard_proposal(ui::Context<ChatView>& cx);

  // ---- Fields ----
  std::shared_ptr<AppState> state;
  ui::Entity<TextInput> input;  // its events reach on_input_event while the view lives
  bool input_russian = false;   // the language of the placeholder the input was given

  std::optional<std::uint64_t> active_run_id;
  std::uint64_t next_run_id = 1;
  RunPhase run_phase = RunPhase::Idle;
  std::optional<ChatRunReceiver> run_events;
  std::optional<TaskHandle> run_task;
  std::optional<std::chrono::steady_clock::time_point> run_started_at;
  std::optional<std::chrono::steady_clock::time_point> last_repaint_at;
  std::uint64_t prompt_chars = 0;
  std::uint64_t output_chars = 0;
  // The conversation changed since the running answer was last stored, and when that was; a tool
  // call started since then has it stored at the end of the tick.
  bool stream_unsaved = false;
  bool stream_save_due = false;
  std::optional<std::chrono::steady_clock::time_point> stream_saved_at;
  std::optional<std::string> active_group_key;
  std::optional<std::string> active_group_title;
  std::uint64_t next_group_index = 1;
  // What the run does and whether the user asked it to stop (an apply finishing its step).
  RunKind active_run_kind = RunKind::Assistant;
  bool stop_requested = false;
  // The stages an auto-fix has reported: every one after the first follows a write of its files.
  std::uint32_t cycle_stages_seen = 0;

  ui::ScrollHandle scroll_handle;
  std::optional<ChatScrollAnchor> scroll_anchor;
  std::optional<std::string> rendered_thread_id;
  ChatScrollExtent last_scroll_max;
  std::uint64_t last_message_count = 0;
  std::uint64_t content_fingerprint = 0;
  bool scroll_to_bottom = false;
  bool follow_tail = true;
  std::unordered_set<std::string> collapsed_groups;
  std::unordered_set<std::string> seen_groups;
  std::unordered_set<std::string> collapsed_reasoning;
  std::unordered_set<std::string> seen_reasoning;
  // The render's own memory: row heights, parsed bodies, hunk counts.
  ChatPanelCache panel;

  std::shared_ptr<RunStarters> starters;
  const Clock* clock = nullptr;

 private:
  ChatView(std::shared_ptr<AppState> state, ChatViewOptions options);
  // The run id, group, instants, kind and stop request of a run that ended.
  void clear_run_bookkeeping();
  // The list's current top row and offsets into scroll_anchor; a pending jump to the end dropped.
  void keep_list_position();
  // Stores the thread of a streaming run when a tool call started, or when it changed and the
  // save period has passed.
  void save_streaming_thread();
  // Gives the input the placeholder of the UI language when that changed since.
  void sync_input_placeholder(bool russian, ui::Context<ChatView>& cx);

  // ---- The drain's handlers (chat_drain.cpp, chat_run_results.cpp, chat_run_end.cpp) ----
  void apply_run_event(ChatRunEvent event, bool russian, ui::Context<ChatView>& cx);
  void on_text_delta(const TextDelta& delta);
  void on_tool_started(const ToolCallStarted& started, bool russian);
  void on_tool_finished(const ToolCallFinished& finished, bool russian);
  void on_answer_ready(AnswerReady answer, bool russian, ui::Context<ChatView>& cx);
  void on_plan_ready(const PlanReady& plan, bool russian, ui::Context<ChatView>& cx);
  void on_proposal_ready(ProposalReady ready, bool russian, ui::Context<ChatView>& cx);
  void on_stage_changed(const StageChanged& stage, bool russian);
  void on_cycle_log_line(const CycleLogLine& line);
  void on_cycle_finished(const CycleFinished& finished, bool russian, ui::Context<ChatView>& cx);
  void on_changes_applied(const ChangesApplied& applied, bool russian, ui::Context<ChatView>& cx);
  void on_run_failed(const RunFailed& failed, ui::Context<ChatView>& cx);
  // Ends the stage rows of the run's group that still run, so a finished apply never reads
  // running (also in the saved thread).
  void end_stage_rows(ActivityStatus status);
  // A run that ended in an error: its stage rows end failed, its answer stops streaming with the
  // text `answer_text` makes of what it holds, and the answer and the activity group are marked
  // as of a failed run, so neither is drawn as a success.
  void mark_run_failed(const std::function<void(std::string&)>& answer_text);
  // The channel closed without an end event.
  void end_disconnected(ui::Context<ChatView>& cx);
  // The rows of the run's calls that still run end as stopped, and so does their group (in the
  // view and in the thread saved next).
  void end_stopped_rows();
  // An apply the user stopped whose channel closed without its own end: the stop's texts.
  void end_stopped_apply(ui::Context<ChatView>& cx);
  // The steps every end shares: receiver and task released (not aborted), bookkeeping cleared,
  // the outcome and the note appended, the thread saved, the status set.
  void finish_run(RunPhase phase, const std::optional<std::string>& outcome,
                  const std::string& note, const std::string& status, ui::Context<ChatView>& cx);
  // Keeps an apply run's receiver and task.
  void start_apply_run(AssistantRunHandle run, RunKind kind, ui::Context<ChatView>& cx);
};

}  // namespace vy::app
