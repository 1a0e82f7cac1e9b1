#pragma once

// The two dialogs with which the objects grid edits an object's sub-type bytes: upward (single or
// double point, analog encoding, time tag) and downward (output variant and execution). Whether
// a dialog applies follows from the object's kind and protocol; its OK button writes the byte.
// The upward byte typed as a number is guarded: one that is refused is named on OK and the byte
// keeps its value.

#include <QDialog>

#include <memory>

#include "editor/dialogs/field_guard.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qor {

class Objekt;
class TKXSetupData;

class TobjectSybTypeUpForm : public QDialog {
 public:
  explicit TobjectSybTypeUpForm(QWidget* Parent = nullptr);
  // Shows Object's sub-type and runs the dialog; true when it applied and ended with OK, false
  // also where the object has no sub-type to choose here.
  bool Edit(Objekt& Object);
  // Fills the dialog from Object without running it; false where the object has no sub-type to
  // choose here.
  bool Load(Objekt& Object);

  Objekt* EditedObject = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  friend struct TSubtypeDialogsTestAccess;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* btnDone = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QComboBox* cmbType = nullptr;
  QComboBox* cmbTime = nullptr;
  QPushButton* btnOK = nullptr;
  TFieldGuard FFields;

  void btnOKClick();
  void btnDoneClick();
};

class TobjectSybTypeDownForm : public QDialog {
 public:
  explicit TobjectSybTypeDownForm(QWidget* Parent = nullptr);
  // As the up form's, for the output sub-type, whose choices depend on Object's port.
  bool Edit(Objekt& Object, TKXSetupData& Configuration);

  Objekt* EditedObject = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  // Escape ends the dialog with OK and writes nothing.
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  friend struct TSubtypeDialogsTestAccess;
  QGroupBox* GroupBox2 = nullptr;
  QComboBox* cmbType = nullptr;
  QComboBox* cmbType2 = nullptr;
  QPushButton* btnOK = nullptr;

  void cmbTypeChange();
  void btnOKClick();
};

// The owner of both dialogs: makes each on first use and keeps it. The objects grid's sub-type
// cells open them through the session.
class TObjectSubTypeDialogs {
 public:
  explicit TObjectSubTypeDialogs(QWidget* Owner);
  ~TObjectSubTypeDialogs();
  TObjectSubTypeDialogs(const TObjectSubTypeDialogs&) = delete;
  TObjectSubTypeDialogs& operator=(const TObjectSubTypeDialogs&) = delete;

  TobjectSybTypeUpForm* GetObjectSubTypeUpForm();
  TobjectSybTypeDownForm* GetObjectSubTypeDownForm();

  // True when a dialog applied and ended with OK.
  bool EditObjectSubTypeUp(Objekt& Object);
  bool EditObjectSubTypeDown(Objekt& Object, TKXSetupData& Configuration);

 private:
  QWidget* FOwner;
  std::unique_ptr<TobjectSybTypeUpForm> FUp;
  std::unique_ptr<TobjectSybTypeDownForm> FDown;
};

}  // namespace qor
