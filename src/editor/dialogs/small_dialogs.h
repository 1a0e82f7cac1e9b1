#pragma once

// Small windows of the shell: the settings inspector, the general hints, the reset-code choice
// of the IEC link, the about box, and the two questions about an SSH host key.

#include <QDialog>

#include <string>

#include "foundation/host_key_questions.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TSettings;

// The three ini sections as an editable tree; the settings are saved whenever it closes.
class TForm_PropView : public QDialog {
 public:
  explicit TForm_PropView(QWidget* Parent = nullptr);

  // The settings shown and saved; null (the default) stands for AppSettings().
  void SetSettings(TSettings* Settings) { FSettings = Settings; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TSmallDialogsTestAccess;
  QTreeWidget* JvInspector1 = nullptr;

  TSettings& Settings();
  void FormShow();
  void FormClose();
  void ValueChanged(QTreeWidgetItem* Item, int Column);

  TSettings* FSettings = nullptr;
  bool FFilling = false;
};

// The tips on copying and pasting in the grids. Escape and closing end it with the OK result.
class ThelpForm : public QDialog {
 public:
  explicit ThelpForm(QWidget* Parent = nullptr);
  void reject() override { accept(); }

 private:
  friend struct TSmallDialogsTestAccess;
  QPlainTextEdit* Memo1 = nullptr;
};

// The reset code to send over the IEC link.
class TresetForm : public QDialog {
 public:
  explicit TresetForm(QWidget* Parent = nullptr);

  // 1 to 3: the chosen item's position plus one.
  int Code() const;
  // The controller number as typed, trimmed.
  std::string ControllerText() const;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TSmallDialogsTestAccess;
  QGroupBox* GroupBox1 = nullptr;
  QComboBox* ComboBoxCode = nullptr;
  QPushButton* Button_OK = nullptr;
  QPushButton* Button_Cancel = nullptr;
  // The controller number, hidden: digits only, 256 and above become 255.
  QLabel* Label_Controller = nullptr;
  QLineEdit* MaskEdit1 = nullptr;

  void MaskEdit1Change(const QString& Text);
};

// The program's name, version and purpose. Escape ends it with the OK result.
class TAboutBox : public QDialog {
 public:
  // Version is the program's version text.
  explicit TAboutBox(const std::string& VersionText, QWidget* Parent = nullptr);
  void reject() override { accept(); }

 private:
  friend struct TSmallDialogsTestAccess;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;
};

// Each made on first use and kept.
TForm_PropView* GetPropViewForm(QWidget* Parent = nullptr);
ThelpForm* GetHelpForm(QWidget* Parent = nullptr);
// Shows the version of AppSettings().
TAboutBox* GetAboutBox(QWidget* Parent = nullptr);

// The texts of the two host-key questions, with CR LF line breaks.
std::string StoreHostKeyText(const std::string& Fingerprint);
std::string UpdateHostKeyText(const std::string& Fingerprint);

// The host-key questions as message boxes: Yes "y", No "n", Cancel, Escape or closing "".
// Install with SetHostKeyQuestions.
class TQtHostKeyQuestions : public THostKeyQuestions {
 public:
  std::string AskStoreHostKey(const std::string& Fingerprint) override;
  std::string AskUpdateHostKey(const std::string& Fingerprint) override;
};

}  // namespace qor
