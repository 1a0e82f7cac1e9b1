#pragma once

// A fresh editor window for each test, shown for a product, with a private folder for files and
// a helper that answers the editor's file dialogs as a user would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "editor/editor_form.h"
#include "foundation/settings.h"
#include "modal_answer.h"

namespace qor::test {

namespace fs = std::filesystem;

// Answers the next modal file dialog: types Name into its file-name box (after choosing the
// filter whose text starts with Filter, when given) and accepts; an empty Name cancels.
struct TFileDialogAnswer {
  QString Title;
  bool Seen = false;

  void Arm(QString Name, QString Filter = {}) {
    QTimer::singleShot(0, [this, Name, Filter] { Answer(Name, Filter); });
  }

 private:
  void Answer(const QString& Name, const QString& Filter) {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      QTimer::singleShot(5, [this, Name, Filter] { Answer(Name, Filter); });
      return;
    }
    Seen = true;
    Title = dialog->windowTitle();
    if (!Filter.isEmpty()) {
      for (const QString& filter : dialog->nameFilters()) {
        if (filter.startsWith(Filter)) {
          dialog->selectNameFilter(filter);
          emit dialog->filterSelected(filter);
          break;
        }
      }
    }
    if (Name.isEmpty()) {
      dialog->reject();
      return;
    }
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      edit->setText(Name);
    }
    static_cast<QDialog*>(dialog)->accept();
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
    // A box no test answers would hang the suite: it fails the test and is closed.
    QObject::connect(&Watchdog, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "unanswered dialog: " << dialog->windowTitle().toStdString();
        dialog->reject();
      }
    });
    Watchdog.start(3000);
  }

  void TearDown() override {
    Watchdog.stop();
    DestroyMainform_kxd();
    AppSettings().BackupFolder = SavedBackupFolder;
    AppSettings().Options.BackupEnabled = SavedBackupEnabled;
    fs::remove_all(Dir);
  }

  // The editor shown for a product, as the launcher shows it.
  void ShowFor(const std::string& Product) {
    Editor->GetProductSettings().SetProductCode(Product);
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

  QTimer Watchdog;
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
