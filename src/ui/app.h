// The application: entities (view and model objects behind handles), events between them, timers,
// UI-thread tasks, windows, the key map, the clipboard and the asset source.
//
//   App::run([](App& app) {
//     app.open_window({}, [](Window& w, App& app) { return AnyView(...); });
//   });
//   auto e = app.new_entity<Counter>([](Context<Counter>& cx) { return Counter{}; });
//   e.update(app, [](Counter& c, Context<Counter>& cx) {
//     ++c.n;
//     cx.notify();
//     cx.emit(Changed{c.n});
//   });
//
// Everything here belongs to the UI thread (the thread that created the App) except
// UiExecutor::post: a call from another thread ends the program with a message naming the call,
// rather than racing.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "ui/action.h"
#include "ui/fatal.h"
#include "ui/keymap.h"
#include "ui/platform.h"
#include "ui/subscription.h"

namespace vy::ui {

class App;
class Window;
template <class T>
class Context;
template <class T>
class Entity;
template <class T>
class WeakEntity;

using Clock = std::chrono::steady_clock;
using EntityId = std::uint64_t;

struct EntityCellBase {
  EntityId id = 0;
  App* app = nullptr;
  bool updating = false;
  std::vector<Subscription> owned;  // dropped with the entity
  virtual ~EntityCellBase() = default;
};

template <class T>
struct EntityCell : EntityCellBase {
  std::optional<T> value;
  ~EntityCell() override {
    value.reset();
    owned.clear();
  }
};

// A strong handle: the entity lives while any strong handle does.
template <class T>
class Entity {
 public:
  Entity() = default;
  explicit Entity(std::shared_ptr<EntityCell<T>> cell) : cell_(std::move(cell)) {}
  EntityId id() const { return cell_ ? cell_->id : 0; }
  explicit operator bool() const { return cell_ != nullptr; }
  // Runs f(T&, Context<T>&); events emitted inside reach subscribers after the outermost update.
  // Updating an entity inside its own update is a fatal misuse (the reference would alias).
  template <class F>
  decltype(auto) update(App& app, F&& f) const;
  // A view that reads another entity during its render is rendered again when that entity notifies.
  const T& read(const App& app) const;
  WeakEntity<T> downgrade() const { return WeakEntity<T>(cell_); }
  const std::shared_ptr<EntityCell<T>>& cell() const { return cell_; }
  friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

 private:
  std::shared_ptr<EntityCell<T>> cell_;
};

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  explicit WeakEntity(const std::shared_ptr<EntityCell<T>>& cell) : cell_(cell) {}
  std::optional<Entity<T>> upgrade() const {
    if (auto c = cell_.lock()) return Entity<T>(c);
    return std::nullopt;
  }
  // Updates when the entity is alive; returns whether it was.
  template <class F>
  bool update(App& app, F&& f) const {
    auto e = upgrade();
    if (!e) return false;
    e->update(app, std::forward<F>(f));
    return true;
  }

 private:
  std::weak_ptr<EntityCell<T>> cell_;
};

// Tasks for the UI thread, posted from any thread. Copies share one queue.
class UiExecutor {
 public:
  void post(std::function<void(App&)> task) const;
  struct Queue {
    std::mutex mutex;
    std::deque<std::function<void(App&)>> tasks;
    std::function<void()> wake;
    bool closed = false;
  };
  explicit UiExecutor(std::shared_ptr<Queue> q) : queue_(std::move(q)) {}

 private:
  std::shared_ptr<Queue> queue_;
};

class FocusHandle;
class AnyView;
using WindowRootBuilder = std::function<AnyView(Window&, App&)>;

class App {
 public:
  explicit App(Platform& platform);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Creates the Qt platform, calls on_start (which opens windows) and runs the event loop until the
  // main window closes. Returns the process exit code. Defined in ui/platform/qt.
  //
  // When the platform cannot start (no display to open), on_start is never called: the reason is
  // logged, on_no_platform runs and the process ends at once with the exit status it returns (1
  // without one), instead of Qt's abort.
  static int run(std::function<void(App&)> on_start, std::function<int()> on_no_platform = {});

  template <class T, class F>
  Entity<T> new_entity(F&& build);

  // Opens a window; the first window opened is the main window: closing it ends the run loop.
  Window& open_window(const WindowOptions& options, WindowRootBuilder root);
  void close_window(Window& window);
  // Ends the run loop (App::run returns) without closing windows first.
  void quit() { platform_.quit(); }
  const std::vector<std::unique_ptr<Window>>& windows() const { return windows_; }

  KeyMap& key_map() { return key_map_; }
  // Binds keys; a keystroke that does not parse or an action that is not registered is an error (a
  // start-up error for the program), and then nothing is bound.
  vy::Status bind_keys(const std::vector<KeyBindingSpec>& specs);

  // Actions (ui/action.h): declared once, before key bindings name them.
  template <ActionType... A>
  vy::Status register_actions();
  // A name with its payload type P (NoPayload for none).
  template <class P = NoPayload>
  vy::Status register_action(std::string name) {
    check_ui_thread("App::register_action");
    return actions_.add<P>(std::move(name));
  }
  const ActionRegistry& actions() const { return actions_; }

  Clipboard& clipboard() { return platform_.clipboard(); }
  TextSystem& text_system() { return platform_.text_system(); }
  Platform& platform() { return platform_; }
  void set_asset_source(std::shared_ptr<AssetSource> s) { assets_ = std::move(s); }
  std::shared_ptr<const std::string> load_asset(std::string_view path) const;

  UiExecutor executor() const { return UiExecutor(posted_); }
  Clock::time_point now() const { return Clock::now(); }

  // Timers on the UI thread; the callback runs until the subscription is dropped.
  Subscription set_interval(Clock::duration every, std::function<void(App&)> f);
  Subscription set_timeout(Clock::duration after, std::function<void(App&)> f);

  // Entity events. f is called with the emitter's event after each emitting update.
  template <class E>
  Subscription subscribe(EntityId emitter, std::function<void(const E&, App&)> f);

  // The entity changed: the windows that rendered it, or a view that read it, draw again, and those
  // views render again; other windows and views are left alone.
  void notify(EntityId id);

  // Ends the program when called from a thread other than the one that created the App.
  void check_ui_thread(const char* call) const {
    if (std::this_thread::get_id() != ui_thread_) fail_off_ui_thread(call);
  }
  // Render bookkeeping (used by views): entities read while a view renders.
  void note_read(EntityId id) const {
    if (read_recorder_) read_recorder_->push_back(id);
  }
  std::vector<EntityId>* swap_read_recorder(std::vector<EntityId>* r) {
    std::swap(r, read_recorder_);
    return r;
  }

  // Called by the platform.
  void run_posted();
  void run_due_timers();
  std::optional<Clock::time_point> next_timer() const;

  // Update bookkeeping (used by Entity::update).
  void begin_update() { ++update_depth_; }
  void end_update();
  void defer(std::function<void()> effect) { effects_.push_back(std::move(effect)); }
  template <class E>
  void emit_from(EntityId emitter, E event);

  std::uint64_t next_id() { return ++last_id_; }

 private:
  struct Listener {
    std::type_index type;
    std::function<void(const void*, App&)> fn;
    std::shared_ptr<bool> alive;
  };
  struct Timer {
    Clock::time_point due;
    Clock::duration every;
    bool repeat;
    std::function<void(App&)> fn;
    std::shared_ptr<bool> alive;
  };
  Subscription add_timer(Clock::duration d, bool repeat, std::function<void(App&)> f);
  void flush_effects();
  void reschedule_timers();
  [[noreturn]] static void fail_off_ui_thread(const char* call);

  std::thread::id ui_thread_ = std::this_thread::get_id();
  std::vector<EntityId>* read_recorder_ = nullptr;
  ActionRegistry actions_;
  Platform& platform_;
  std::shared_ptr<UiExecutor::Queue> posted_;
  std::shared_ptr<AssetSource> assets_;
  KeyMap key_map_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::map<EntityId, std::vector<Listener>> listeners_;
  std::vector<Timer> timers_;
  std::deque<std::function<void()>> effects_;
  int update_depth_ = 0;
  bool flushing_ = false;
  std::uint64_t last_id_ = 0;
};

// Passed to every update and render of an entity of type T.
template <class T>
class Context {
 public:
  Context(App& app, std::shared_ptr<EntityCell<T>> cell) : app_(app), cell_(std::move(cell)) {}
  App& app() { return app_; }
  operator App&() { return app_; }
  Entity<T> entity() const { return Entity<T>(cell_); }
  WeakEntity<T> weak_entity() const { return WeakEntity<T>(cell_); }
  EntityId entity_id() const { return cell_->id; }

  // Requests a redraw.
  void notify() { app_.notify(cell_->id); }
  // Delivers an event to this entity's subscribers after the update.
  template <class E>
  void emit(E event) {
    app_.emit_from<E>(cell_->id, std::move(event));
  }

  // Subscribes this entity to another's events of type E: f(T&, const E&, Context<T>&). The
  // subscription lives as long as this entity.
  template <class E, class U, class F>
  void subscribe(const Entity<U>& emitter, F f) {
    auto weak = weak_entity();
    auto sub = app_.subscribe<E>(emitter.id(), [weak, f](const E& e, App& app) mutable {
      weak.update(app, [&](T& self, Context<T>& cx) { f(self, e, cx); });
    });
    cell_->owned.push_back(std::move(sub));
  }

  // A timer that updates this entity every period while it lives: f(T&, Context<T>&).
  template <class F>
  void every(Clock::duration period, F f) {
    auto weak = weak_entity();
    cell_->owned.push_back(app_.set_interval(period, [weak, f](App& app) mutable {
      weak.update(app, [&](T& self, Context<T>& cx) { f(self, cx); });
    }));
  }
  template <class F>
  void after(Clock::duration delay, F f) {
    auto weak = weak_entity();
    cell_->owned.push_back(app_.set_timeout(delay, [weak, f](App& app) mutable {
      weak.update(app, [&](T& self, Context<T>& cx) { f(self, cx); });
    }));
  }

  // Turns f(T&, const Event&, Window&, Context<T>&) into an element listener.
  template <class Event, class F>
  std::function<void(const Event&, Window&, App&)> listener(F f) {
    auto weak = weak_entity();
    return [weak, f](const Event& e, Window& w, App& app) mutable {
      weak.update(app, [&](T& self, Context<T>& cx) { f(self, e, w, cx); });
    };
  }

  // Turns f(T&, Args..., Window&, Context<T>&) -> R into a callback (Args..., Window&, App&) -> R
  // that updates this entity; R{} once the entity is gone. For uniform_list and list renderers:
  //   uniform_list("rows", n, cx.processor<std::size_t, std::size_t>(
  //       [](Log& self, std::size_t begin, std::size_t end, Window&, Context<Log>&) {...}));
  template <class... Args, class F>
  auto processor(F f) {
    using R = std::invoke_result_t<F&, T&, Args..., Window&, Context<T>&>;
    auto weak = weak_entity();
    return std::function<R(Args..., Window&, App&)>([weak, f](Args... args, Window& w,
                                                              App& app) mutable -> R {
      auto e = weak.upgrade();
      if (!e) return R{};
      return e->update(app, [&](T& self, Context<T>& cx) -> R { return f(self, args..., w, cx); });
    });
  }

  UiExecutor executor() const { return app_.executor(); }
  FocusHandle focus_handle();

 private:
  App& app_;
  std::shared_ptr<EntityCell<T>> cell_;
};

}  // namespace vy::ui

#include "ui/focus.h"

namespace vy::ui {

template <class T>
FocusHandle Context<T>::focus_handle() {
  return FocusHandle::create(app_);
}

[[noreturn]] void fail_reentrant_update(EntityId id, const char* type);

template <class T>
const T& Entity<T>::read(const App& app) const {
  app.check_ui_thread("Entity::read");
  app.note_read(cell_->id);
  return *cell_->value;
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
  app.check_ui_thread("Entity::update");
  // Declared before the guard: the cell outlives ~Guard even when f drops the last other handle.
  std::shared_ptr<EntityCell<T>> keep = cell_;
  if (!keep) fatal_misuse("Entity::update called on an empty entity handle");
  if (keep->updating) fail_reentrant_update(keep->id, typeid(T).name());
  struct Guard {
    App& app;
    EntityCellBase& cell;
    ~Guard() {
      cell.updating = false;
      app.end_update();
    }
  };
  app.note_read(keep->id);
  app.begin_update();
  keep->updating = true;
  Guard guard{app, *keep};
  Context<T> cx(app, keep);
  return f(*keep->value, cx);
}

template <ActionType... A>
vy::Status App::register_actions() {
  check_ui_thread("App::register_actions");
  vy::Status status = vy::ok();
  ((status = status ? actions_.add<A>(std::string(A::action_name)) : status), ...);
  return status;
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  check_ui_thread("App::new_entity");
  auto cell = std::make_shared<EntityCell<T>>();
  cell->id = next_id();
  cell->app = this;
  begin_update();
  {
    Context<T> cx(*this, cell);
    cell->value.emplace(build(cx));
  }
  end_update();
  return Entity<T>(cell);
}

template <class E>
Subscription App::subscribe(EntityId emitter, std::function<void(const E&, App&)> f) {
  check_ui_thread("App::subscribe");
  auto alive = std::make_shared<bool>(true);
  listeners_[emitter].push_back(Listener{
      std::type_index(typeid(E)),
      [f = std::move(f)](const void* e, App& app) { f(*static_cast<const E*>(e), app); }, alive});
  return Subscription(alive);
}

template <class E>
void App::emit_from(EntityId emitter, E event) {
  defer([this, emitter, ev = std::move(event)]() {
    auto it = listeners_.find(emitter);
    if (it == listeners_.end()) return;
    // Copy: listeners may subscribe or unsubscribe while running.
    auto list = it->second;
    for (auto& l : list) {
      if (l.type == std::type_index(typeid(E)) && *l.alive) l.fn(&ev, *this);
    }
  });
}

}  // namespace vy::ui
