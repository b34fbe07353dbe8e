#include "ui/platform/qt/start_up_work.h"

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/support/cpu_placement.h"
#include "core/support/shared_library.h"
#include "ui/first_frame_work.h"
#include "ui/platform/qt/qt_painter.h"
#include "ui/platform/qt/qt_text_system.h"

namespace vy::ui::qt {
namespace {

struct PendingImage {
  FirstFrameImage image;
  std::promise<QImage> decoded;
  std::shared_future<QImage> result = decoded.get_future().share();
  bool taken = false;
};

struct StartUpWork {
  std::promise<void> platform;
  std::once_flag platform_once;
  std::shared_future<void> platform_up = platform.get_future().share();
  std::promise<void> fonts;
  std::shared_future<void> fonts_read = fonts.get_future().share();
  std::atomic<bool> fonts_done{false};
  std::mutex images_mutex;
  std::vector<PendingImage> images;
  // Joined before the platform goes: their fonts and images belong to it. The images' worker is
  // started by the fonts' one, once the font configuration is read.
  std::thread fonts_worker;
  std::thread images_worker;
  std::once_flag finish_once;
};

// Set once and never freed: the workers may still run while the program ends without destructors.
std::atomic<StartUpWork*> g_work{nullptr};

// Reads the font configuration through the library Qt's font database reads it with: Qt links it,
// the program does not (a library more to link is one more for the start to bind symbols against).
void read_font_configuration() {
#define VY_FONTCONFIG_FUNCTIONS(X) X(init, FcInit)
  struct FontconfigFunctions {
    VY_DECLARE_LIBRARY_FUNCTIONS(VY_FONTCONFIG_FUNCTIONS)
  };
  const Result<FontconfigFunctions> fontconfig = load_library_functions<FontconfigFunctions>(
      VY_FONTCONFIG_SONAME, [](LibraryBinder& bind, FontconfigFunctions& f) {
        VY_BIND_LIBRARY_FUNCTIONS(VY_FONTCONFIG_FUNCTIONS)
      });
#undef VY_FONTCONFIG_FUNCTIONS
  // Without it Qt reads the configuration itself, when it first needs it.
  if (fontconfig) fontconfig->init();
}

// The images are decoded beside the fonts rather than after them: the first frame needs its
// fonts to lay out, its images only later, to paint. Qt's image readers are used only once the
// platform is up, as they would be by the painter.
void decode_images(StartUpWork& work) {
  work.platform_up.wait();
  for (PendingImage& pending : work.images) {
    pending.decoded.set_value(decode_image(*pending.image.bytes));
  }
}

void read_fonts(StartUpWork& work, int ui_cpu) {
  // Begun on the UI thread's processor, the work would share it with the UI thread's own start
  // (seen: the UI thread at half speed for the whole start). The images' worker, started from
  // here, stays off it too.
  keep_current_thread_off_cpu(ui_cpu);
  // Reading the font configuration (dozens of files) needs no Qt; the database that Qt builds on
  // it needs the platform's font database, which exists once the QGuiApplication does. The UI
  // thread's first text waits for both, the first frame's images only come to be painted after
  // its layout: the configuration is read first, the images' worker started after it.
  read_font_configuration();
  if (!work.images.empty()) work.images_worker = std::thread([&work] { decode_images(work); });
  work.platform_up.wait();
  (void)QFontDatabase::families();
  work.fonts_done = true;
  work.fonts.set_value();
  // A text in the default font that needs a fallback (the first frame has one) asks fontconfig for
  // the family's fallbacks, once for the whole process: Qt keeps the answer with its font
  // database, per family, style and script. A character of the common script that the default
  // font lacks (U+1F600) asks it here instead of on the UI thread.
  (void)QFontMetricsF(make_font(Font{}, 13))
      .horizontalAdvance(QString::fromUtf8("\xF0\x9F\x98\x80"));
}

}  // namespace

void start_up_platform_ready() {
  if (StartUpWork* work = g_work.load()) {
    std::call_once(work->platform_once, [work] { work->platform.set_value(); });
  }
}

void await_start_up_fonts() {
  StartUpWork* work = g_work.load(std::memory_order_acquire);
  if (work == nullptr || work->fonts_done.load(std::memory_order_acquire)) return;
  work->fonts_read.wait();
}

std::optional<QImage> take_start_up_image(const std::string& path, const std::string& bytes) {
  StartUpWork* work = g_work.load();
  if (work == nullptr) return std::nullopt;
  std::shared_future<QImage> result;
  {
    std::lock_guard lock(work->images_mutex);
    for (PendingImage& pending : work->images) {
      if (pending.taken || pending.image.path != path || *pending.image.bytes != bytes) continue;
      pending.taken = true;
      result = pending.result;
      break;
    }
  }
  if (!result.valid()) return std::nullopt;
  return result.get();
}

void finish_start_up_work() {
  StartUpWork* work = g_work.load();
  if (work == nullptr) return;
  std::call_once(work->finish_once, [work] {
    work->fonts_worker.join();
    if (work->images_worker.joinable()) work->images_worker.join();
  });
}

}  // namespace vy::ui::qt

namespace vy::ui {

void begin_first_frame_work(std::vector<FirstFrameImage> images) {
  static std::once_flag once;
  std::call_once(once, [&images] {
    auto* work = new qt::StartUpWork;  // lives as long as the process
    for (FirstFrameImage& image : images) {
      if (image.bytes) work->images.emplace_back().image = std::move(image);
    }
    qt::g_work.store(work, std::memory_order_release);
    // The fonts' worker starts the images' own, so the caller starts one thread only.
    work->fonts_worker =
        std::thread([work, ui_cpu = current_cpu()] { qt::read_fonts(*work, ui_cpu); });
    // Begun once the platform is up already (a test's application): the fonts may be read now.
    if (QCoreApplication::instance() != nullptr) qt::start_up_platform_ready();
  });
}

}  // namespace vy::ui
