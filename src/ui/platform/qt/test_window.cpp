/*
 * Drives a window without a display, so that a test can send input, look up elements and read
 * pixels. TestApp makes sure the process has its QGuiApplication, then joins a platform and an
 * App; TestWindow opens a window in that App and reaches it through a plain pointer, so the
 * TestApp must outlive it. Lookups and event helpers first bring the frame up to date, so they
 * work on the layout the last change led to. Painting is separate and lazy: a new frame clears
 * image_valid, and pixel() renders again on demand. The image and the scene it shows are kept
 * together, because the next render repaints just the difference between that scene and the new
 * one.
 */
#include "ui/platform/qt/test_window.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRectF>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "ui/div.h"
#include "ui/platform/qt/qt_input.h"
#include "ui/platform/qt/qt_painter.h"
#include "ui/platform/qt/qt_platform.h"
#include "ui/text_element.h"

namespace vy::ui {

void MemoryAssetSource::add(std::string path, std::string bytes) {
  files_.emplace_back(std::move(path), std::make_shared<const std::string>(std::move(bytes)));
}

// Searches in the order of adding, so of two entries with the same path the first one added is
// found. An unknown path gives null. The caller shares ownership of the bytes with this list.
std::shared_ptr<const std::string> MemoryAssetSource::load(std::string_view path) {
  for (auto& [p, b] : files_) {
    if (p == path) return b;
  }
  return nullptr;
}

namespace {

// Qt warns when XDG_RUNTIME_DIR is unset (a test warning is a failure): give the process a private
// one, as a desktop session would.
void ensure_runtime_dir() {
  if (std::getenv("XDG_RUNTIME_DIR")) return;
  const char* tmp = std::getenv("TMPDIR");
  // With TMPDIR unset or empty and user id 1000 this gives /tmp/vy-ui-runtime-1000. The user id
  // keeps the directories of several users on one machine apart.
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/vy-ui-runtime-" +
                    std::to_string(static_cast<unsigned long>(getuid()));
  // The result is not looked at: the directory may be there from an earlier run, and the lines
  // below decide by what is found.
  mkdir(dir.c_str(), 0700);
  struct stat st {};
  // lstat does not follow a symbolic link, so a link of this name fails the directory test. In
  // that case, or with another owner, XDG_RUNTIME_DIR stays unset.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
  // A directory that was there before may have other permissions, such as 0755; Qt expects 0700
  // here.
  if ((st.st_mode & 0777) != 0700) chmod(dir.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

// Static, because Qt keeps referring to argc and argv for as long as the application object lives.
// The object is made with new and not deleted, so it does not take part in the destruction of
// statics at exit.
QGuiApplication& gui_app() {
  // One QGuiApplication per process; kept for the process's life (Qt does not support a second).
  static int argc = 1;
  static char name[] = "vy_ui_tests";
  static char* argv[] = {name, nullptr};
  if (auto* existing = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return *existing;
  // Both variables must be set before the constructor below, which picks the platform plugin and
  // reads the environment. A platform chosen by the caller is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ensure_runtime_dir();
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  return *app;
}

}  // namespace

// The order of the members matters: app is built on platform, so platform comes first and is
// destroyed last.
struct TestApp::Impl {
  qt::QtPlatform platform{true};
  App app{platform};
};

// Impl is made in the body, not in an initializer, since the platform needs the QGuiApplication to
// exist.
TestApp::TestApp() {
  gui_app();
  impl_ = std::make_unique<Impl>();
  impl_->platform.attach(impl_->app);
}

TestApp::~TestApp() = default;

App& TestApp::app() {
  return impl_->app;
}

// One pass, not a loop until idle: work that this pass leads to may need another one, which is
// what run_until is for.
void TestApp::run_pending() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  impl_->app.run_posted();
  impl_->app.run_due_timers();
}

// The condition is tested before the clock, so a condition that already holds succeeds even with a
// limit of zero. The short sleep between passes leaves the processor to other threads the
// condition may depend on.
bool TestApp::run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    run_pending();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct TestWindow::Impl {
  qt::ScenePainter painter;
  QImage image;
  // Whether image shows the window's latest frame. Drawing clears it and render() sets it; painted
  // can still hold the older scene meanwhile, as the base for the next repaint.
  bool image_valid = false;
  // The scene the image shows, while it shows one: the next paint repaints only its damage.
  std::optional<Scene> painted;
  std::vector<Bounds> repainted;
};

// The size argument replaces any size in the options. Drawing at once gives lookups and input a
// first frame to work on.
TestWindow::TestWindow(TestApp& t, Size size, WindowRootBuilder root, WindowOptions options)
    : t_(t), impl_(std::make_unique<Impl>()) {
  options.size = size;
  window_ = &t.app().open_window(options, std::move(root));
  draw();
}

TestWindow::~TestWindow() = default;

void TestWindow::draw() {
  window_->refresh();
  window_->draw();
  impl_->image_valid = false;
}

// Without a pending redraw the image stays valid too, so reading many pixels in a row paints once.
void TestWindow::draw_if_needed() {
  if (!window_->needs_redraw()) return;
  window_->draw();
  impl_->image_valid = false;
}

void TestWindow::resize(Size s) {
  if (auto* hw = dynamic_cast<qt::HeadlessWindow*>(window_->platform_window())) hw->resize(s);
  window_->request_redraw();
  draw_if_needed();
}

namespace {

// Copies what tests ask about out of the element tree, in the order of the visit, so that results
// do not point into the tree.
struct Collector : ElementVisitor {
  std::vector<ElementInfo> divs, texts;
  void enter_div(const Div& d) override {
    ElementInfo i;
    i.bounds = d.bounds();
    i.style = d.computed_style();
    i.text_style = d.text_style();
    i.hovered = d.hovered();
    i.global_id = d.global_id();
    divs.push_back(i);
  }
  void text(const TextElement& t) override {
    ElementInfo i;
    i.bounds = t.bounds();
    i.text_style = t.text_style();
    i.text = t.text();
    texts.push_back(i);
  }
};

Collector collect(Window& w) {
  Collector c;
  if (auto* root = w.root_element()) root->visit(c);
  return c;
}

}  // namespace

std::optional<ElementInfo> TestWindow::find_by_id(const std::string& id) {
  draw_if_needed();
  // The temporary Collector lives as long as the loop, because the range is bound directly to one
  // of its members.
  for (auto& d : collect(*window_).divs) {
    const auto& g = d.global_id;
    // Matches the whole global id or its end after a slash: "row" finds "row" and "list/row" (the
    // character at 8 - 3 - 1 = 4 is the slash) but not "arrow". The first match in visit order is
    // returned.
    if (g == id || (g.size() > id.size() && g.ends_with(id) && g[g.size() - id.size() - 1] == '/'))
      return d;
  }
  return std::nullopt;
}

std::optional<ElementInfo> TestWindow::find_by_text(const std::string& text) {
  auto all = find_all_by_text(text);
  if (all.empty()) return std::nullopt;
  return all.front();
}

std::vector<ElementInfo> TestWindow::find_all_by_text(const std::string& text) {
  draw_if_needed();
  std::vector<ElementInfo> out;
  for (auto& t : collect(*window_).texts) {
    if (t.text == text) out.push_back(t);
  }
  return out;
}

std::vector<std::string> TestWindow::all_texts() {
  draw_if_needed();
  std::vector<std::string> out;
  for (auto& t : collect(*window_).texts) out.push_back(t.text);
  return out;
}

void TestWindow::mouse_down(Point p, MouseButton b, Modifiers m) {
  draw_if_needed();
  window_->dispatch_mouse_down(MouseDownEvent{b, p, m, 1});
  draw_if_needed();
}

void TestWindow::mouse_up(Point p, MouseButton b, Modifiers m) {
  draw_if_needed();
  window_->dispatch_mouse_up(MouseUpEvent{b, p, m});
  draw_if_needed();
}

void TestWindow::mouse_move(Point p, bool left_pressed, Modifiers m) {
  draw_if_needed();
  window_->dispatch_mouse_move(MouseMoveEvent{p, m, left_pressed});
  draw_if_needed();
}

// The move comes first so that the element under the pointer is hovered before the press, as with
// a real mouse. Each step redraws, so the release meets whatever the press changed.
void TestWindow::click(Point p, MouseButton b, Modifiers m) {
  mouse_move(p, false, m);
  mouse_down(p, b, m);
  mouse_up(p, b, m);
}

void TestWindow::drag(Point from, Point to, int steps) {
  mouse_move(from);
  mouse_down(from);
  for (int i = 1; i <= steps; ++i) {
    // With 4 steps the moves go to 0.25, 0.5, 0.75 and 1 of the way, so the last one lands on the
    // target before the release. With 0 steps there is no move between press and release.
    float f = static_cast<float>(i) / static_cast<float>(steps);
    mouse_move({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, true);
  }
  mouse_up(to);
}

void TestWindow::scroll_wheel(Point p, Point delta, bool in_lines, Modifiers m) {
  draw_if_needed();
  ScrollWheelEvent e;
  e.position = p;
  e.delta = delta;
  e.in_lines = in_lines;
  e.modifiers = m;
  window_->dispatch_scroll_wheel(e);
  draw_if_needed();
}

// Just asks for a redraw and leaves the drawing to the next helper that draws.
void TestWindow::rest_pointer(Point p) {
  if (auto* hw = dynamic_cast<qt::HeadlessWindow*>(window_->platform_window())) {
    hw->set_pointer_position(p);
  }
  window_->request_redraw();
}

void TestWindow::mouse_leave() {
  draw_if_needed();
  window_->dispatch_mouse_leave();
  draw_if_needed();
}

namespace {

// The key event Qt would deliver for a keystroke, so tests go through the same conversion as a real
// window (Shift+Tab arrives as Backtab, letters as upper-case key codes).
std::unique_ptr<QKeyEvent> qt_key_event(const Keystroke& ks) {
  static const std::pair<const char*, int> named[] = {
      {"escape", Qt::Key_Escape},       {"enter", Qt::Key_Return},  {"tab", Qt::Key_Tab},
      {"backspace", Qt::Key_Backspace}, {"delete", Qt::Key_Delete}, {"left", Qt::Key_Left},
      {"right", Qt::Key_Right},         {"up", Qt::Key_Up},         {"down", Qt::Key_Down},
      {"home", Qt::Key_Home},           {"end", Qt::Key_End},       {"pageup", Qt::Key_PageUp},
      {"pagedown", Qt::Key_PageDown},   {"insert", Qt::Key_Insert}, {"space", Qt::Key_Space}};
  const auto& m = ks.modifiers;
  Qt::KeyboardModifiers mods;
  if (m.control) mods |= Qt::ControlModifier;
  if (m.alt) mods |= Qt::AltModifier;
  if (m.shift) mods |= Qt::ShiftModifier;
  if (m.super) mods |= Qt::MetaModifier;
  int key = 0;
  QString text;
  for (const auto& [name, code] : named) {
    if (ks.key == name) key = code;
  }
  // Comes after the table lookup, to replace the plain Tab code found there.
  if (ks.key == "tab" && m.shift) key = Qt::Key_Backtab;
  if (ks.key == "space") text = " ";
  // For "f5" this is Key_F1 + 5 - 1, which is Key_F5. The length test leaves the letter "f" to the
  // character case below.
  if (key == 0 && ks.key.size() > 1 && ks.key[0] == 'f')
    key = Qt::Key_F1 + std::stoi(ks.key.substr(1)) - 1;
  if (key == 0) {
    QString ch = QString::fromStdString(ks.key);
    if (ch.isEmpty()) return nullptr;
    // Takes a whole code point, so a character outside the basic plane is not cut to half a
    // surrogate pair. For "a" the code is that of "A", while the text stays "a" unless Shift is
    // held.
    key = static_cast<int>(ch.toUpper().toUcs4().value(0));
    text = m.shift ? ch.toUpper() : ch;
  }
  // With Control, Alt or Super held the key is a shortcut and types nothing; Shift alone keeps the
  // text.
  if (m.control || m.alt || m.super) text.clear();
  return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, mods, text);
}

}  // namespace

// A false result means either that the keystroke gave no key event, in which case nothing was
// dispatched, or that the window did not handle it.
bool TestWindow::key(const std::string& keystroke) {
  auto ks = Keystroke::parse(keystroke);
  if (!ks) return false;
  auto qe = qt_key_event(*ks);
  if (!qe) return false;
  auto e = qt::to_key_down(*qe);
  if (!e) return false;
  draw_if_needed();
  bool handled = window_->dispatch_key_down(*e);
  draw_if_needed();
  return handled;
}

// Skips the keystroke parser and the key table of key(), so a test can give combinations they
// cannot express, such as a non-Latin key code with its scan code. The conversion by to_key_down
// is the same.
bool TestWindow::native_key(int qt_key, Modifiers m, const std::string& text,
                            std::uint32_t scan_code) {
  Qt::KeyboardModifiers mods;
  if (m.control) mods |= Qt::ControlModifier;
  if (m.alt) mods |= Qt::AltModifier;
  if (m.shift) mods |= Qt::ShiftModifier;
  if (m.super) mods |= Qt::MetaModifier;
  QKeyEvent qe(QEvent::KeyPress, qt_key, mods, scan_code, 0, 0, QString::fromStdString(text));
  auto e = qt::to_key_down(qe);
  if (!e) return false;
  draw_if_needed();
  bool handled = window_->dispatch_key_down(*e);
  draw_if_needed();
  return handled;
}

// Builds the key events directly, without a QKeyEvent. Shift is derived from the character: "A"
// differs from its lower case and gets key "a" with shift, while "!" has no case and gets none.
void TestWindow::type(const std::string& text) {
  QString q = QString::fromStdString(text);
  for (qsizetype i = 0; i < q.size(); ++i) {
    // A character outside the basic plane takes two UTF-16 units and must go out as one event.
    // Then n is 2, and i moves on by one here and by one more in the loop header.
    qsizetype n = q.at(i).isHighSurrogate() && i + 1 < q.size() ? 2 : 1;
    QString ch = q.mid(i, n);
    i += n - 1;
    draw_if_needed();
    KeyDownEvent e;
    e.keystroke.key = ch.toLower().toStdString();
    e.keystroke.modifiers.shift = ch != ch.toLower();
    e.text = ch.toStdString();
    if (ch == " ") e.keystroke.key = "space";
    window_->dispatch_key_down(e);
  }
  draw_if_needed();
}

void TestWindow::ime_preedit(const std::string& text, int cursor_utf16) {
  draw_if_needed();
  QList<QInputMethodEvent::Attribute> attrs;
  // The length of 1 makes the caret visible; Qt takes a cursor attribute of length 0 as a hidden
  // one.
  attrs.append(
      QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor_utf16, 1, QVariant()));
  QInputMethodEvent e(QString::fromStdString(text), attrs);
  qt::apply_input_method_event(*window_, e);
  draw_if_needed();
}

void TestWindow::ime_commit(const std::string& text) {
  draw_if_needed();
  QInputMethodEvent e;
  e.setCommitString(QString::fromStdString(text));
  qt::apply_input_method_event(*window_, e);
  draw_if_needed();
}

std::optional<Bounds> TestWindow::ime_cursor_rectangle() {
  draw_if_needed();
  QVariant v = qt::input_method_query(*window_, Qt::ImCursorRectangle);
  if (!v.isValid()) return std::nullopt;
  QRectF r = v.toRectF();
  return Bounds{{static_cast<float>(r.x()), static_cast<float>(r.y())},
                {static_cast<float>(r.width()), static_cast<float>(r.height())}};
}

std::optional<InputHints> TestWindow::ime_hints() {
  draw_if_needed();
  // Without a focused field the answer is nothing, which a test can tell apart from a field that
  // has no hints.
  if (!window_->input_handler()) return std::nullopt;
  QVariant v = qt::input_method_query(*window_, Qt::ImHints);
  return qt::from_qt_hints(Qt::InputMethodHints(v.toInt()));
}

std::optional<std::string> TestWindow::ime_surrounding_text() {
  draw_if_needed();
  if (!window_->input_handler()) return std::nullopt;
  return qt::input_method_query(*window_, Qt::ImSurroundingText).toString().toStdString();
}

void TestWindow::render() {
  draw_if_needed();
  Size s = window_->viewport_size();
  QSize size(static_cast<int>(s.width), static_cast<int>(s.height));
  // The pixels of a new QImage are undefined, so the remembered scene has to go with the old
  // image; otherwise just the damage would be painted onto them.
  if (impl_->image.size() != size) {
    impl_->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    impl_->painted.reset();
  }
  const Scene& scene = window_->scene();
  if (impl_->painted) {
    impl_->repainted = qt::paint_damage(impl_->painter, impl_->image, *impl_->painted, scene, s);
  } else {
    QPainter p(&impl_->image);
    qt::paint_whole(impl_->painter, p, scene, s);
    impl_->repainted = {Bounds{{0, 0}, s}};
  }
  impl_->painter.end_frame();
  // A copy, as the window's scene changes with the next frame. It also keeps the shaped lines
  // alive, which compare by pointer: a new line cannot get the address of an old one and pass for
  // it.
  impl_->painted = scene;
  impl_->image_valid = true;
}

// Leaves image_valid as it is, so pixel() alone does not paint again; render() or a new frame
// does.
void TestWindow::invalidate_image() {
  impl_->painted.reset();
}

const std::vector<Bounds>& TestWindow::last_repainted() const {
  return impl_->repainted;
}

// Checks the repainting by damage: a region it missed still shows the older scene and differs
// here. The new painter shares no state with the one used for the window.
std::optional<Point> TestWindow::differs_from_full_paint() {
  // Called for its side effect, to bring the image up to date with the current scene.
  pixel(0, 0);
  QImage full(impl_->image.size(), QImage::Format_ARGB32_Premultiplied);
  full.fill(Qt::black);
  {
    QPainter p(&full);
    qt::ScenePainter painter;
    painter.paint(p, window_->scene());
  }
  for (int y = 0; y < full.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(full.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(impl_->image.constScanLine(y));
    for (int x = 0; x < full.width(); ++x) {
      // Both images have the same format, so whole 32-bit pixels can be compared. Rows go from the
      // top, so the point found is the topmost one, then the leftmost.
      if (a[x] != b[x]) return Point{static_cast<float>(x), static_cast<float>(y)};
    }
  }
  return std::nullopt;
}

Rgba TestWindow::pixel(int x, int y) {
  draw_if_needed();
  if (!impl_->image_valid) render();
  // Tested after the render, since the image has its size only then. A point outside gives a
  // default Rgba, not an error.
  if (x < 0 || y < 0 || x >= impl_->image.width() || y >= impl_->image.height()) return {};
  QColor c = impl_->image.pixelColor(x, y);
  return {static_cast<float>(c.redF()), static_cast<float>(c.greenF()),
          static_cast<float>(c.blueF()), static_cast<float>(c.alphaF())};
}

bool TestWindow::save_png(const std::string& path) {
  pixel(0, 0);
  return impl_->image.save(QString::fromStdString(path), "PNG");
}

Cursor TestWindow::cursor() const {
  return window_->current_cursor();
}

const WindowManagerCalls& TestWindow::window_manager_calls() const {
  // Static, so that the reference returned for a window that is not headless stays valid.
  static const WindowManagerCalls none;
  auto* hw = dynamic_cast<const qt::HeadlessWindow*>(window_->platform_window());
  return hw ? hw->calls() : none;
}

}  // namespace vy::ui
