// The floor of the start-up benchmark: what Qt itself costs to put a main window with a menu and a
// table on screen, with a window icon from one PNG, started as the program is (a fresh process,
// the same platform). The paint probe linked in reports the first paint.

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // What a minimal program does for its windows' icon: one PNG.
  QApplication::setWindowIcon(QIcon(QStringLiteral(QOR_FLOOR_ICON)));
  QMainWindow window;
  window.setObjectName(QStringLiteral("FloorWindow"));
  window.setWindowTitle(QStringLiteral("floor"));
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
  for (const char* item : {"&New", "&Open...", "&Save", "Save &As...", "E&xit"}) {
    file->addAction(QString::fromLatin1(item));
  }
  window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));
  auto* table = new QTableWidget(40, 8, &window);
  for (int row = 0; row < table->rowCount(); ++row) {
    for (int col = 0; col < table->columnCount(); ++col) {
      table->setItem(row, col,
                     new QTableWidgetItem(QStringLiteral("Cell %1.%2").arg(row).arg(col)));
    }
  }
  window.setCentralWidget(table);
  window.statusBar()->showMessage(QStringLiteral("Ready"));
  window.resize(1000, 700);
  window.show();
  return QApplication::exec();
}
