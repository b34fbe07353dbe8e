#include "ui/platform/qt/start_up_work.h"

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <QFontDatabase>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/support/cpu_placement.h"
#include "core/support/pages_ahead.h"
#include "core/support/shared_library.h"
#include "ui/first_frame_work.h"
#include "ui/platform/qt/qt_painter.h"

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
  // The first frame's pixels, written to a chunk at a time under frame_mutex until the UI thread
  // closes them to paint.
  std::mutex frame_mutex;
  std::condition_variable frame_changed;
  std::span<unsigned char> frame;
  // Set before frame_mutex is taken to close: a toucher between chunks sees it without queuing
  // for the lock ahead of the UI thread.
  std::atomic<bool> frame_closed{false};
  std::size_t frame_chunks_done = 0;
  // A block of the UI thread's heap, warmed and freed by the images' worker, so that the UI
  // thread's allocations on its way to the first frame find their memory mapped.
  void* heap_block = nullptr;
  std::size_t heap_block_size = 0;
  // Joined before the platform goes: their fonts and images belong to it. The images' worker is
  // started by the fonts' one, first thing.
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
// platform is up, as they would be by the painter; until then this worker warms the UI thread's
// heap block (seen: 2 to 3 ms less from main to the painted frame, of some 32, most of it in the
// frame's layout, where the font engines allocate).
void warm_heap_and_decode_images(StartUpWork& work) {
  warm_and_free_heap_block(work.heap_block, work.heap_block_size);
  work.platform_up.wait();
  for (PendingImage& pending : work.images) {
    pending.decoded.set_value(decode_image(*pending.image.bytes));
  }
}

// Writes to the next chunk of the first frame's pages, each page once, keeping its bytes; false
// when none is left or the frame is closed.
bool touch_frame_chunk(StartUpWork& work) {
  const std::size_t chunk = 16 * page_size();  // a fraction of a millisecond between checks
  if (work.frame_closed.load(std::memory_order_relaxed)) return false;
  std::lock_guard lock(work.frame_mutex);
  const std::size_t offset = work.frame_chunks_done * chunk;
  if (work.frame_closed || offset >= work.frame.size()) return false;
  ++work.frame_chunks_done;
  const std::size_t end = std::min(work.frame.size(), offset + chunk);
  touch_pages_ahead(work.frame.data() + offset, end - offset);
  return true;
}

// Once the fonts are read the UI thread lays the first frame out; its pages are touched meanwhile.
void touch_frame(StartUpWork& work) {
  {
    std::unique_lock lock(work.frame_mutex);
    work.frame_changed.wait(lock, [&work] { return !work.frame.empty() || work.frame_closed; });
  }
  while (touch_frame_chunk(work)) {
  }
}

void read_fonts(StartUpWork& work, int ui_cpu) {
  // Begun on the UI thread's processor, the work would share it with the UI thread's own start
  // (seen: the UI thread at half speed for the whole start). The images' worker, started from
  // here, stays off it too.
  keep_current_thread_off_cpu(ui_cpu);
  // Reading the font configuration (dozens of files) needs no Qt; the database that Qt builds on
  // it needs the platform's font database, which exists once the QGuiApplication does. The UI
  // thread's first text waits for both. The images' worker has the heap block to warm before the
  // platform is up, so it starts first.
  work.images_worker = std::thread([&work] { warm_heap_and_decode_images(work); });
  read_font_configuration();
  work.platform_up.wait();
  (void)QFontDatabase::families();
  work.fonts_done = true;
  work.fonts.set_value();
  // The default family's fallbacks are left to the UI thread's first text: asked for here (with
  // a font engine of this thread's own) they held Qt's font database while the UI thread waited
  // for it.
  touch_frame(work);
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
  while (!work->fonts_done.load(std::memory_order_acquire) && touch_frame_chunk(*work)) {
  }
  work->fonts_read.wait();
}

void prepare_start_up_frame(std::span<unsigned char> pixels) {
  StartUpWork* work = g_work.load(std::memory_order_acquire);
  if (work == nullptr || pixels.empty()) return;
  {
    std::lock_guard lock(work->frame_mutex);
    if (work->frame_closed || !work->frame.empty()) return;
    work->frame = pixels;
  }
  work->frame_changed.notify_all();
}

void end_start_up_frame_preparation() {
  StartUpWork* work = g_work.load(std::memory_order_acquire);
  if (work == nullptr) return;
  if (work->frame_closed.exchange(true)) return;
  // Taken once, so that a chunk being written is finished before the painter starts.
  { std::lock_guard lock(work->frame_mutex); }
  work->frame_changed.notify_all();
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
    end_start_up_frame_preparation();  // a start that painted no frame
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
    // Taken here, on the UI thread, from its heap: the UI thread allocates about a megabyte on its
    // way to the first frame (the frame's own memory apart).
    work->heap_block_size = std::size_t{1} << 20;
    work->heap_block = take_heap_block(work->heap_block_size);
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
