#pragma once

// The question before an interface that configuration ports use is removed: which interface
// those ports take from now on. OK moves them in the ports-by-interface list it was given
// (name=value lines: interface, port numbers as range text); nothing else changes.

#include <QDialog>

#include <functional>
#include <string>

#include "foundation/integer_range.h"
#include "linuxconf/name_values.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qor {

class TForm_ReplaceIF : public QDialog {
 public:
  explicit TForm_ReplaceIF(QWidget* Parent = nullptr);

  void SetCandidates(const TLines* Strings) { FCandidates = Strings; }
  void SetPortsByInterface(TLines* List) { FPortsByInterface = List; }
  void SetInterfaceName(std::string Name) { FInterfaceName = std::move(Name); }

  void FormShow();
  void Button_OKClick();
  // Why OK refuses Name as the ports' new interface: neither a candidate nor a name the kernel
  // takes; empty when it is one.
  std::string WhyNotATarget(const std::string& Name) const;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  std::string FInterfaceName;
  TLines* FPortsByInterface = nullptr;
  const TLines* FCandidates = nullptr;
  TIntegerRange FRange;

  friend struct TReplaceInterfaceTestAccess;

  QLabel* Label_C1 = nullptr;
  QLabel* Label_portList = nullptr;
  QLabel* Label_C2 = nullptr;
  QComboBox* ComboBox_Interface = nullptr;
  QLabel* Label_Info = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Button_OK = nullptr;
};

// The single instance, made on first use.
TForm_ReplaceIF* GetForm_ReplaceIF();

// Called before an item frame removes the interface Name: Sender is the frame that asks, Item
// the item frame; Allow starts true.
using TRemovalCallback =
    std::function<void(QWidget* Sender, QWidget* Item, bool& Allow, const std::string& Name)>;
// The ports-by-interface list of the dialog that shows the frames; null when there is none.
using TPortsCallback = std::function<TLines*()>;

// When ports use Name, asks for their new interface among Candidates and returns the answer;
// true without a question when no port uses it.
bool ConfirmInterfaceRemoval(TLines& PortsByInterface, const TLines& Candidates,
                             const std::string& Name);

}  // namespace qor
