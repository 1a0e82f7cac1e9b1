// What closing a large configuration gives back where the user meets it: a fresh editor process,
// offscreen, with every page of the window shown once, opens the file and closes it (New), and
// prints its resident size before the open, while the file is open and after the close.
//   editor_memory <file>
// Prints "before_kB=... open_kB=... after_kB=... objects=...".

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/core_init.h"
#include "editor/form/editor_form.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/file_road.h"
#include "foundation/background_free.h"
#include "foundation/settings.h"
#include "loopback_links.h"
#include "model/setup_data.h"

namespace {

long ResidentKB() {
  long pages = -1;
  long resident = -1;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
  }
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The events of the window, and the deferred work after its first paint (the template unpack),
// run out.
void Settle() {
  qor::WaitForBackgroundFrees();
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  qor::WaitForBackgroundFrees();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: editor_memory <file>\n");
    return 2;
  }
  const std::string file = argv[1];
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qor::InitCore();
  // A whole editor runs here: its SSH session and IEC link must not reach beyond loopback.
  qor::test::KeepDeviceLinksOnLoopback();
  QApplication app(argc, argv);
  qor::TQtServicesInstaller services;
  // The large files go beyond the normal limits, as with --unlimited.
  if (auto* cli = qor::AppSettings().CLIparams.get()) cli->unlimited = true;
  qor::TMainform_kxd* editor = qor::GetMainform_kxd();
  editor->Session().GetProductSettings().SetProductCode("KXH");
  editor->resize(1200, 800);
  editor->ShowEditor();
  for (const char* page : {"deviceConfPage", "objectConfPage", "formulaConfPage", "portConfPage"}) {
    if (QWidget* widget = editor->findChild<QWidget*>(QString::fromLatin1(page))) {
      editor->Pages()->setCurrentWidget(widget);
      QApplication::processEvents();
    }
  }
  Settle();
  const long before = ResidentKB();
  if (!editor->Session().FileRoad().LoadFile(file)) {
    std::fprintf(stderr, "%s: not opened\n", file.c_str());
    return 1;
  }
  Settle();
  const long open = ResidentKB();
  const int objects = editor->Session().GetSetupData()->GetTotalObjectCount();
  editor->Session().FileRoad().New1Click();
  Settle();
  std::printf("before_kB=%ld open_kB=%ld after_kB=%ld objects=%d\n", before, open, ResidentKB(),
              objects);
  std::fflush(stdout);
  // The process ends here: its window and model go with it.
  _exit(0);
}
