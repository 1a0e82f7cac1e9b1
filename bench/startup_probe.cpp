// Linked into the programs the start-up benchmark starts: when QOR_PROBE_FD names a pipe, the first
// paint of the window whose object name is QOR_PROBE_WINDOW (once its title holds QOR_PROBE_TITLE,
// where that is set) writes one line to the pipe, "painted peak_kB=<the process's peak resident
// size>", and ends the process, so that the benchmark times a fresh process from its start to its
// window on screen. Without QOR_PROBE_FD the program runs as it is.

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "peak_resident.h"

namespace {

class TPaintProbe : public QObject {
 public:
  TPaintProbe(int Fd, QString Window, QString Title)
      : QObject(QCoreApplication::instance()),
        FFd(Fd),
        FWindow(std::move(Window)),
        FTitle(std::move(Title)) {}

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (FSeen || Event->type() != QEvent::Paint || !Watched->isWidgetType()) return false;
    const QWidget* window = static_cast<QWidget*>(Watched)->window();
    if (window->objectName() != FWindow) return false;
    if (!FTitle.isEmpty() && !window->windowTitle().contains(FTitle)) return false;
    FSeen = true;
    // After the whole window has been painted: the paint of one widget is part of one pass.
    QTimer::singleShot(0, [fd = FFd] {
      char line[64];
      const int length =
          std::snprintf(line, sizeof line, "painted peak_kB=%ld\n", qor::bench::PeakResidentKB());
      _exit(length > 0 && write(fd, line, static_cast<size_t>(length)) == length ? 0 : 1);
    });
    return false;
  }

 private:
  int FFd;
  QString FWindow;
  QString FTitle;
  bool FSeen = false;
};

void InstallPaintProbe() {
  const char* fd = std::getenv("QOR_PROBE_FD");
  const char* window = std::getenv("QOR_PROBE_WINDOW");
  if (fd == nullptr || window == nullptr) return;
  const char* title = std::getenv("QOR_PROBE_TITLE");
  QCoreApplication::instance()->installEventFilter(
      new TPaintProbe(std::atoi(fd), QString::fromLocal8Bit(window),
                      QString::fromLocal8Bit(title != nullptr ? title : "")));
}

}  // namespace

// Runs as the application object is made, before the program's own code goes on: the program is
// probed without a change of its own.
Q_COREAPP_STARTUP_FUNCTION(InstallPaintProbe)
