#pragma once

// The two small dialogs of a port that the port grid opens: the modem chat script of a GPRS
// modem port with its connection check period (and, on the second port, DTR as power signal),
// and the SMS settings of an SMS port.

#include <QString>

#include <functional>

#include "editor/dialogs/field_guard.h"
#include "editor/helpers/dialog_entries.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qor {

class TEditorDocument;

class TChatFileDialog : public TChatFileForm {
 public:
  // The file chooser; tests replace it. An empty name chooses nothing.
  using TFileChooser = std::function<QString(QWidget* Parent)>;

  TChatFileDialog(TEditorDocument& Document, QWidget* Parent);
  void SetPort(Port* Prt) override { FPort = Prt; }
  void SetFileChooser(TFileChooser Chooser) { FChooser = std::move(Chooser); }

  // The open button's work with a chosen name.
  void OpenChatFile(const QString& FileName);
  const QString& ChatFileName() const { return FChatFileName; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void OKClick();

  TEditorDocument& FDocument;
  Port* FPort = nullptr;
  QString FChatFileName;
  TFileChooser FChooser;
  QPushButton* FOpen = nullptr;
  QPushButton* FOK = nullptr;
  QCheckBox* FDtr = nullptr;
  QLineEdit* FPeriod = nullptr;
  QPlainTextEdit* FMemo = nullptr;
  TFieldGuard FFields;
};

class TSmsDialog : public TForm_SMS {
 public:
  TSmsDialog(TEditorDocument& Document, QWidget* Parent);
  void SetPort(Port* Prt) override { FPort = Prt; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;

 private:
  void OKClick();

  TEditorDocument& FDocument;
  Port* FPort = nullptr;
  QWidget* FFrame = nullptr;
  QLineEdit* FPhone = nullptr;
  QLineEdit* FMaxCount = nullptr;
  QCheckBox* FAllowReboot = nullptr;
  QCheckBox* FAllowCommands = nullptr;
  QCheckBox* FForbid = nullptr;
  TFieldGuard FFields;
};

}  // namespace qor
