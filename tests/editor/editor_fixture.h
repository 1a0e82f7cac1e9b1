#pragma once

// A fresh editor window for each test, shown for a product, with a private folder for files and
// a helper that answers the editor's file dialogs as a user would.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "editor/form/editor_form.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "modal_answer.h"
#include "model/setup_data.h"

namespace qor::test {

namespace fs = std::filesystem;

// A widget or action of the editor by its object name, as Qt applications find them; the test
// fails where there is none of that kind.
template <class T>
T* Control(const QObject* Editor, const char* Name) {
  T* found = dynamic_cast<T*>(Editor->findChild<QObject*>(QString::fromLatin1(Name)));
  if (found == nullptr) ADD_FAILURE() << "no " << Name << " of that kind";
  return found;
}

// Answers the next modal file dialog as a user does: after choosing the filter whose text starts
// with Filter (when given), types each name into the file-name box with the box focused, and
// presses Enter after each while the dialog stays open (a folder is entered, a refusal keeps it
// open). No names cancel the dialog.
struct TFileDialogAnswer {
  QString Title;
  // The dialog's folder when the first name is typed.
  QString Folder;
  bool Seen = false;

  void Arm(QString Name, QString Filter = {}) {
    Arm(Name.isEmpty() ? QStringList() : QStringList{Name}, std::move(Filter));
  }
  void Arm(QStringList Names, QString Filter = {}) {
    QTimer::singleShot(0, &FAlive, [this, Names, Filter] { Answer(Names, Filter); });
  }

  // Types Text into Edit key by key, as the keyboard would.
  static void Type(QLineEdit* Edit, const QString& Text) {
    for (const QChar ch : Text) {
      const int key = ch.toUpper().unicode();
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(Edit, &press);
      QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(Edit, &release);
    }
  }

  static void PressEnter(QWidget* Target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(Target, &press);
  }

 private:
  // A retry still pending when the answer goes (no dialog came, or it was closed by another hand)
  // goes with it.
  QObject FAlive;

  void Answer(const QStringList& Names, const QString& Filter) {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QTimer::singleShot(5, &FAlive, [this, Names, Filter] { Answer(Names, Filter); });
      return;
    }
    Seen = true;
    Title = dialog->windowTitle();
    Folder = dialog->directory().absolutePath();
    if (!Filter.isEmpty()) {
      for (const QString& filter : dialog->nameFilters()) {
        if (filter.startsWith(Filter)) {
          dialog->selectNameFilter(filter);
          emit dialog->filterSelected(filter);
          break;
        }
      }
    }
    if (Names.isEmpty()) {
      dialog->reject();
      return;
    }
    QPointer<QFileDialog> open(dialog);
    for (const QString& name : Names) {
      if (open.isNull() || !open->isVisible()) break;
      auto* edit = open->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit == nullptr) {
        ADD_FAILURE() << "no file-name box";
        open->reject();
        return;
      }
      // The box follows typing with the list's selection only while it has the focus.
      open->activateWindow();
      if (!QTest::qWaitFor([&] { return open.isNull() || open->isActiveWindow(); }, 30000)) {
        ADD_FAILURE() << "the file dialog did not become the active window";
      }
      if (open.isNull()) return;
      edit->setFocus();
      edit->selectAll();
      edit->del();
      Type(edit, name);
      // The completion list that typing opened is closed first, as a user's Escape closes it.
      if (QCompleter* completer = edit->completer(); completer != nullptr) {
        completer->popup()->hide();
      }
      PressEnter(edit);
    }
  }
};

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyMainform_kxd();
    Dir = fs::temp_directory_path() /
          ("qor-editor-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    SavedBackupFolder = AppSettings().BackupFolder;
    SavedBackupEnabled = AppSettings().Options.BackupEnabled;
    Editor = GetMainform_kxd();
    // Long enough for a test that types into a dialog on a busy machine.
    Watchdog.Start(10000);
  }

  // A page of the editor's tabs by its object name.
  QWidget* Page(const char* Name) const { return Control<QWidget>(Editor, Name); }

  void TearDown() override {
    Watchdog.Stop();
    DestroyMainform_kxd();
    AppSettings().BackupFolder = SavedBackupFolder;
    AppSettings().Options.BackupEnabled = SavedBackupEnabled;
    fs::remove_all(Dir);
  }

  // The editor shown for a product, as the launcher shows it.
  void ShowFor(const std::string& Product) {
    Editor->Session().GetProductSettings().SetProductCode(Product);
    Editor->ShowEditor();
  }

  std::string PathOf(const std::string& Name) const { return (Dir / Name).string(); }

  static std::string ReadAll(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Files whose name ends with ".tmp" in the folder.
  int TempFilesLeft() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(Dir)) {
      if (entry.path().string().ends_with(".tmp")) ++n;
    }
    return n;
  }

  TDialogWatchdog Watchdog;
  fs::path Dir;
  TMainform_kxd* Editor = nullptr;
  std::string SavedBackupFolder;
  bool SavedBackupEnabled = false;
};

// The editor shown for a KXH on a configuration without ports, devices or formulas.
class EmptyConfigurationTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    ShowFor("KXH");
    Setup = GetCurrentSetupData();
    Setup->ClearPorts();
    Setup->ClearDevices();
    Setup->ClearFormulaObjects();
  }

  TKXSetupData* Setup = nullptr;
};

}  // namespace qor::test
