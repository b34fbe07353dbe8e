#include <QGuiApplication>

#include "ui/app.h"
#include "ui/platform/qt/qt_platform.h"

namespace vy::ui {

int App::run(std::function<void(App&)> on_start) {
  static int argc = 1;
  static char name[] = "ostrel";
  static char* argv[] = {name, nullptr};
  QGuiApplication qapp(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);  // the main window's close ends the loop
  int rc = 0;
  {
    qt::QtPlatform platform(false);
    App app(platform);
    platform.attach(app);
    on_start(app);
    if (!app.windows().empty()) rc = QGuiApplication::exec();
  }
  return rc;
}

}  // namespace vy::ui
