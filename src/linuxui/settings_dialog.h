#pragma once

// The protocol every Linux settings dialog follows. Shown: pending raw edits of the Linux tab
// are flushed, the dialog parses the files it edits and loads its frames. OK: the frames write
// the model, the dialog regenerates its files, the Linux tab is refreshed and the configuration
// marked modified. Cancel, Escape and the close box all take the one Cancel path. An OK that finds
// every input as loaded, no push button pressed and no question to ask changes nothing: each
// file stays as it was read.

#include <QDialog>

#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"

class QDialogButtonBox;
class QVBoxLayout;

namespace qor {

class TSettingsDialog : public QDialog {
 public:
  explicit TSettingsDialog(QWidget* Parent = nullptr);

  // Where a dialog puts its frames, above the buttons.
  QVBoxLayout* Body() const { return FBody; }
  QDialogButtonBox* Buttons() const { return FButtons; }

  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;

  // Reads the device files the dialog edits into the model.
  virtual void ParseFiles() {}
  virtual void LoadFrames() = 0;
  // One line a value that Save refuses: the item and field, why, and what the item keeps
  // instead (TFieldGuard::Report, TEditListGrid::Report). A refused value never costs its item
  // anything else.
  virtual void GetRefusedFields(std::vector<std::string>& Names) { (void)Names; }
  virtual void SaveFrames() = 0;
  virtual void GenerateFiles() = 0;
  // A dialog whose frames change the model in place throws their changes away here.
  virtual void CancelChanges() {}
  // What the dialog holds beyond its inputs that OK saves (what a child dialog's OK changed).
  virtual void AddState(std::vector<std::string>& State) const { (void)State; }

 private:
  // Every input's value, the inputs themselves and AddState's lines.
  std::vector<std::string> State() const;
  void ButtonPressed();

  std::vector<std::string> FLoaded;
  bool FPressed = false;
  QVBoxLayout* FBody;
  QDialogButtonBox* FButtons;
};

// The dialogs made by their getters live until the program's end, which frees them here.
void KeepDialogUntilExit(QWidget* Dialog);
void DestroyLinuxDialogs();

}  // namespace qor
