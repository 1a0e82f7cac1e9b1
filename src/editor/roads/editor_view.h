#pragma once

// The editor window's layout: the pages, grids, bars, menus and panels the form lays out and the
// roads show things in. The form owns the one instance and fills it while it builds the window;
// a road keeps a reference. The actions are the roads' own (each road's Actions()).

#include <array>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QWidget;

namespace qor {

class TCustStatsBar;
class TLinuxConfFrame;
class TQorGrid;

struct TEditorView {
  QMainWindow* Window = nullptr;

  // The pages and what stands on them.
  QTabWidget* confPages = nullptr;
  QWidget* portConfPage = nullptr;
  QWidget* deviceConfPage = nullptr;
  QWidget* objectConfPage = nullptr;
  QWidget* formulaConfPage = nullptr;
  QWidget* QJIOPage = nullptr;
  QWidget* TabSheet_KXPIO_N = nullptr;
  QWidget* TabSheet_LinuxConf = nullptr;
  QWidget* TabSheet_Log = nullptr;
  QWidget* TabSheet_Errors = nullptr;
  QWidget* TabSheet_Internal = nullptr;
  QWidget* statusInfoPage = nullptr;
  QWidget* TabSheet_Status = nullptr;
  TQorGrid* portConf = nullptr;
  TQorGrid* deviceConf = nullptr;
  TQorGrid* objectConf = nullptr;
  TQorGrid* formulaConf = nullptr;
  TLinuxConfFrame* LinuxConfFrame1 = nullptr;  // null until its page first shows or it is asked for
  QPlainTextEdit* Memo_errors = nullptr;
  QPushButton* Button_check = nullptr;

  // Below the pages.
  QSplitter* Splitter_Info = nullptr;
  QWidget* Panel_Info = nullptr;
  QWidget* Panel_bottom = nullptr;
  QWidget* Panel_Info2 = nullptr;
  QLabel* LabelWarning = nullptr;
  QPushButton* BitBtn_convert = nullptr;
  TCustStatsBar* StatusBar1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;

  // The file, edit and device-link buttons; below it the tools, move and sort buttons. The
  // separators 1..6 part the groups; a road's buttons go between them.
  QToolBar* ToolBar_Main = nullptr;
  QToolBar* ToolBar_Tools = nullptr;
  std::array<QAction*, 7> ToolButton_sep{};

  // The menus of the menu bar; SSH1 stands in the Common menu.
  QMenu* File1 = nullptr;
  QMenu* Edit1 = nullptr;
  QMenu* KXD1 = nullptr;
  QMenu* SSH1 = nullptr;
  QMenu* Help1 = nullptr;
};

}  // namespace qor
