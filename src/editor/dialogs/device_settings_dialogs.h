#pragma once

// The device-wide settings dialogs of the settings menu: time settings (initialisation timeout,
// time zone and GPS), the modem's call-out and call-in settings, and the analog interval groups.

#include <QDialog>

#include "editor/dialogs/field_guard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qor {

class TEditorDocument;
class TTypedSpinBox;

inline constexpr const char* kPhoneNumbersErrorMsg = "Phone number(s) are erroneus";

class TFormGeneralSettings : public QDialog {
 public:
  TFormGeneralSettings(TEditorDocument& Document, QWidget* Parent);

  // The controls from the configuration's general settings; the menu calls it before showing.
  void FillFromGeneralSettings();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FitHeight(int Height);
  void SelectCorrection(int Hours);
  void ComboBox_TZListChange();
  void Button1Click();

  TEditorDocument& FDocument;
  TTypedSpinBox* FTimeout = nullptr;
  QLabel* FCorrectionLabel = nullptr;
  QComboBox* FCorrection = nullptr;
  QCheckBox* FDaylight = nullptr;
  QLabel* FGPSLabel = nullptr;
  QComboBox* FGPSPort = nullptr;
  QCheckBox* FEnableGPS = nullptr;
  QComboBox* FZones = nullptr;
  TFieldGuard FFields;
};

class TFormModemSettings : public QDialog {
 public:
  TFormModemSettings(TEditorDocument& Document, QWidget* Parent);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void ButtonOKClick();

  TEditorDocument& FDocument;
  QLineEdit* FConnTimeout = nullptr;
  QLineEdit* FMaxConnDur = nullptr;
  QLineEdit* FCallOut[3] = {};
  QLineEdit* FDevId = nullptr;
  QLineEdit* FMinCallLen = nullptr;
  QCheckBox* FNrChecking = nullptr;
  QLineEdit* FCallIn[3] = {};
  TFieldGuard FFields;
  // The phone numbers, named under the message of their own.
  TFieldGuard FNumbers;
};

class TIntervalGroupsForm : public QDialog {
 public:
  TIntervalGroupsForm(TEditorDocument& Document, QWidget* Parent);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void Button_OKClick();

  TEditorDocument& FDocument;
  TTypedSpinBox* FGroups[3] = {};
  TFieldGuard FFields;
};

}  // namespace qor
