// Linked into every test program that runs Qt (cmake/Modules.cmake): a Qt warning, critical or
// fatal message fails the running test and names the message, so a painter misuse or a bad Qt call
// shows up as a failure instead of a line in the log. Debug and info messages are printed as usual.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previous_handler = nullptr;

const char* kind_name(QtMsgType type) {
  switch (type) {
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "critical message";
    case QtFatalMsg:
      return "fatal message";
    default:
      return "message";
  }
}

void fail_on_qt_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) {
    if (previous_handler) previous_handler(type, context, message);
    return;
  }
  const QByteArray text = message.toUtf8();
  ADD_FAILURE() << "Qt " << kind_name(type) << ": " << text.constData();
  if (type == QtFatalMsg && previous_handler) previous_handler(type, context, message);
}

// Installed before main, so messages printed while the QGuiApplication starts are caught too.
const bool installed = [] {
  previous_handler = qInstallMessageHandler(fail_on_qt_warning);
  return true;
}();

}  // namespace
