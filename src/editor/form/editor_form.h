#pragma once

// The configuration editor window: one window for every product model, created once by its
// getter and kept until the program ends. It lays out the pages, bars and menus, places the
// roads' actions and takes the window's events; the open document and its roads are the
// session's (TEditorSession), which other windows reach through Session().

#include <QMainWindow>

#include <memory>

#include "editor/roads/editor_view.h"
#include "editor/session/editor_session.h"

class QAction;
class QMenu;
class QTabWidget;

namespace qor {

class TForm_DebugTest;
class TKXSetupData;
class TLinuxConfFrame;
class TQorGrid;

class TMainform_kxd : public QMainWindow {
 public:
  explicit TMainform_kxd(QWidget* Parent = nullptr);
  ~TMainform_kxd() override;

  // ---- what the launcher calls
  // Offers to save a modified configuration; false refuses the close.
  bool CloseQuery();
  // Hides the window without asking.
  void CloseEditor();
  // Shows and raises the window; showing runs the show sequence.
  void ShowEditor();

  // The open document and its roads.
  TEditorSession& Session() { return *FSession; }
  // The developer window, made on first request and kept.
  TForm_DebugTest* GetForm_DebugTest();

  // ---- the grids and the pages
  TQorGrid* PortGrid() const;
  TQorGrid* DeviceGrid() const;
  TQorGrid* ObjectGrid() const;
  TQorGrid* FormulaGrid() const;
  QTabWidget* Pages() const;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  // The window is built in this order: the form's actions, the empty bars and menus, the pages
  // and the bottom, the session (whose roads make their own actions), then every action is
  // placed.
  void BuildActions();
  void BuildBars();
  void BuildPages();
  void BuildBottom();
  void PlaceActions();
  void FinishLayout();
  void FormShow();

  // The layout the roads show things in (tests find its widgets by object name).
  TEditorView FView;
  // The window's own actions: the developer window, the File menu's Import and Export
  // placeholders, Exit and Help.
  QAction* ToolButton_Debug = nullptr;
  QMenu* Import1 = nullptr;
  QMenu* Export1 = nullptr;
  QAction* ImportExportSeparator = nullptr;
  QAction* Exit1 = nullptr;
  // Ctrl+F: the search rows of the objects and formulas grids.
  QAction* Find1 = nullptr;
  QAction* Help2 = nullptr;
  std::unique_ptr<TEditorSession> FSession;
  // It opens the session's port group dialogs: it goes first.
  std::unique_ptr<TForm_DebugTest> FDebugWindow;
};

// The editor, made on first call.
TMainform_kxd* Mainform_kxdInstance();
TMainform_kxd* GetMainform_kxd();
bool Mainform_kxdExists();
void DestroyMainform_kxd();
TKXSetupData* GetCurrentSetupData();
TLinuxConfFrame* GetLinuxConfFrame();

}  // namespace qor
