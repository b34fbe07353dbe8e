#include <QGuiApplication>

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

#include "ui/app.h"
#include "ui/platform/qt/qt_platform.h"
#include "ui/platform/qt/start_up_work.h"

namespace vy::ui {
namespace {

// Set only while the QGuiApplication is being built, on the thread that builds it.
const std::function<int()>* g_on_no_platform = nullptr;
QtMessageHandler g_previous_handler = nullptr;

// Qt reports a platform it cannot start (no display to connect to) as a fatal message and then
// aborts; the program ends with the caller's status instead.
void on_platform_start_message(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
  if (type != QtFatalMsg || g_on_no_platform == nullptr) {
    if (g_previous_handler != nullptr) g_previous_handler(type, context, message);
    return;
  }
  spdlog::error("the window platform could not start: {}", message.toStdString());
  spdlog::default_logger()->flush();
  const int status = *g_on_no_platform ? (*g_on_no_platform)() : 1;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

int App::run(std::function<void(App&)> on_start, std::function<int()> on_no_platform) {
  static int argc = 1;
  static char name[] = "ostrel";
  static char* argv[] = {name, nullptr};
  g_on_no_platform = &on_no_platform;
  g_previous_handler = qInstallMessageHandler(on_platform_start_message);
  QGuiApplication qapp(argc, argv);
  qInstallMessageHandler(g_previous_handler);
  g_on_no_platform = nullptr;
  qt::start_up_platform_ready();
  QGuiApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the loop
  int rc = 0;
  {
    qt::QtPlatform platform(false);
    App app(platform);
    platform.attach(app);
    on_start(app);
    if (!app.windows().empty()) rc = QGuiApplication::exec();
  }
  // The background start-up work reads the platform's font database: it ends before the platform.
  qt::finish_start_up_work();
  return rc;
}

}  // namespace vy::ui
