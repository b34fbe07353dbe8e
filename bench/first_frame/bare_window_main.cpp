// The baseline of the start-up benchmark: the least a Qt 6 program does to put a window of the
// program's size on screen and paint it once. It says so on stdout as the program does under
// OSTREL_TEST_EXIT_AFTER_FIRST_PAINT, and ends there.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <cstdio>
#include <cstdlib>

namespace {

class BareWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    {
      QPainter p(this);
      p.fillRect(QRect(0, 0, width(), height()), QColor(30, 30, 30));
    }
    std::fputs("first frame painted\n", stdout);
    std::fflush(stdout);
    std::_Exit(0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BareWindow window;
  window.setFlags(Qt::Window | Qt::FramelessWindowHint);
  window.resize(1440, 900);
  window.show();
  return QGuiApplication::exec();
}
