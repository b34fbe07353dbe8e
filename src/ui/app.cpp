/*
 * Runs the UI thread's work. The platform calls run_posted and run_due_timers, which run each task
 * or timer callback inside an update, and events queued meanwhile are delivered when the outermost
 * update ends. Other threads hand work over through the queue shared with UiExecutor, guarded by
 * its mutex.
 */
#include "ui/app.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <string>

#include "ui/window.h"

namespace vy::ui {

void UiExecutor::post(std::function<void(App&)> task) const {
  std::function<void()> wake;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->closed) return;
    queue_->tasks.push_back(std::move(task));
    // Copied under the lock but called after it is released, so the platform's wake runs without
    // the queue mutex held.
    wake = queue_->wake;
  }
  if (wake) wake();
}

void fail_reentrant_update(EntityId id, const char* type) {
  fatal_misuse("entity " + std::to_string(id) + " (" + type +
               ") was updated inside its own update; update it after the outer update returns");
}

void App::fail_off_ui_thread(const char* call) {
  fatal_misuse(std::string(call) +
               " was called off the UI thread; post the work with UiExecutor::post instead");
}

App::App(Platform& platform) : platform_(platform), posted_(std::make_shared<UiExecutor::Queue>()) {
  posted_->wake = [&platform] { platform.wake(); };
}

// Executors share the queue and can outlive the App, so it is closed first: later posts are
// dropped and wake no longer refers to the platform.
App::~App() {
  {
    std::lock_guard lock(posted_->mutex);
    posted_->closed = true;
    posted_->wake = nullptr;
    posted_->tasks.clear();
  }
  windows_.clear();
  timers_.clear();
  listeners_.clear();
}

std::shared_ptr<const std::string> App::load_asset(std::string_view path) const {
  if (!assets_) return nullptr;
  return assets_->load(path);
}

vy::Status App::bind_keys(const std::vector<KeyBindingSpec>& specs) {
  check_ui_thread("App::bind_keys");
  for (const auto& s : specs) {
    // Names are checked before anything is bound, so one unknown action leaves the key map
    // untouched. An empty action name passes.
    if (!s.action.empty() && !actions_.contains(s.action)) {
      return vy::fail("key binding \"" + s.keystroke + "\" names the unknown action \"" + s.action +
                      "\" (register it with App::register_actions first)");
    }
  }
  return key_map_.bind(specs);
}

Window& App::open_window(const WindowOptions& options, WindowRootBuilder root) {
  check_ui_thread("App::open_window");
  // The list holds pointers, so w stays valid even if the root builder opens another window and
  // the vector reallocates.
  windows_.push_back(std::make_unique<Window>(*this, options));
  Window& w = *windows_.back();
  w.attach(platform_.create_window(options, w));
  w.set_root(root(w, *this));
  w.request_redraw();
  return w;
}

void App::close_window(Window& window) {
  check_ui_thread("App::close_window");
  // Decided before the erase, which would move the next window to the front.
  bool main = !windows_.empty() && windows_.front().get() == &window;
  auto it =
      std::find_if(windows_.begin(), windows_.end(), [&](auto& p) { return p.get() == &window; });
  if (it == windows_.end()) return;
  // Destroy after the platform call that reported the close has returned.
  std::shared_ptr<Window> doomed(std::move(*it));
  windows_.erase(it);
  executor().post([doomed](App&) mutable { doomed.reset(); });
  if (main) platform_.quit();
}

void App::notify(EntityId id) {
  check_ui_thread("App::notify");
  for (auto& w : windows_) w->invalidate_entity(id);
}

void App::end_update() {
  // With nested updates the depth goes 2, 1, 0 and effects run only at 0. An update made by an
  // effect also returns to 0, but flushing_ leaves its effects to the loop already running.
  if (--update_depth_ == 0 && !flushing_) flush_effects();
}

void App::flush_effects() {
  flushing_ = true;
  while (!effects_.empty()) {
    auto effect = std::move(effects_.front());
    effects_.pop_front();
    effect();
  }
  flushing_ = false;
  // Drop records of ended subscriptions.
  for (auto it = listeners_.begin(); it != listeners_.end();) {
    auto& v = it->second;
    v.erase(std::remove_if(v.begin(), v.end(), [](const Listener& l) { return !*l.alive; }),
            v.end());
    it = v.empty() ? listeners_.erase(it) : std::next(it);
  }
}

// The timer and the returned subscription share the alive flag; a cancelled timer stays listed,
// but skipped, until run_due_timers erases it.
Subscription App::add_timer(Clock::duration d, bool repeat, std::function<void(App&)> f) {
  check_ui_thread("App timers");
  auto alive = std::make_shared<bool>(true);
  timers_.push_back(Timer{Clock::now() + d, d, repeat, std::move(f), alive});
  reschedule_timers();
  return Subscription(alive);
}

Subscription App::set_interval(Clock::duration every, std::function<void(App&)> f) {
  return add_timer(every, true, std::move(f));
}

Subscription App::set_timeout(Clock::duration after, std::function<void(App&)> f) {
  return add_timer(after, false, std::move(f));
}

std::optional<Clock::time_point> App::next_timer() const {
  std::optional<Clock::time_point> next;
  for (auto& t : timers_) {
    if (*t.alive && (!next || t.due < *next)) next = t.due;
  }
  return next;
}

void App::reschedule_timers() {
  if (auto next = next_timer()) platform_.schedule_timers(*next);
}

void App::run_due_timers() {
  auto now = Clock::now();
  struct Due {
    std::function<void(App&)> fn;
    std::shared_ptr<bool> alive;
    bool once;
  };
  // Callbacks are copied out first because one may add a timer and reallocate timers_ while the
  // others still have to run.
  std::vector<Due> due;
  for (auto& t : timers_) {
    if (!*t.alive || t.due > now) continue;
    due.push_back({t.fn, t.alive, !t.repeat});
    // A timer due at 100 ms with a period of 10 moves to 140 when now is 135, so it fires once and
    // keeps its phase.
    if (t.repeat) {
      // Skip missed periods rather than firing a burst.
      while (t.due <= now) t.due += t.every;
    } else {
      t.due = Clock::time_point::max();
    }
  }
  timers_.erase(
      std::remove_if(timers_.begin(), timers_.end(),
                     [](const Timer& t) { return !*t.alive || t.due == Clock::time_point::max(); }),
      timers_.end());
  for (auto& d : due) {
    if (!*d.alive) continue;  // cancelled by an earlier callback
    if (d.once) *d.alive = false;
    begin_update();
    try {
      d.fn(*this);
    } catch (const std::exception& e) {
      spdlog::error("timer callback failed: {}", e.what());
    }
    end_update();
  }
  reschedule_timers();
}

void App::run_posted() {
  std::deque<std::function<void(App&)>> tasks;
  {
    std::lock_guard lock(posted_->mutex);
    // Tasks posted while these run land in the emptied queue and wait for the next call; the lock
    // is not held while tasks run.
    tasks.swap(posted_->tasks);
  }
  for (auto& t : tasks) {
    begin_update();
    try {
      t(*this);
    } catch (const std::exception& e) {
      spdlog::error("UI task failed: {}", e.what());
    }
    end_update();
  }
}

}  // namespace vy::ui
