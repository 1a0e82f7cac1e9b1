#pragma once

// The fields of one item a dialog saves (a tunnel, a SIM, a port's settings, or the dialog's own
// settings): the name the question gives each, why a text is refused, and what the
// item held when the dialog loaded it. A refused field saves what was loaded and never costs its
// item anything else; an item that was not loaded (a new one) is not added while one of its
// fields is refused. What was loaded is taken as it is until the user changes it, also where the
// check would refuse it as typed (a value read from a device file).

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QWidget;

namespace qor {

class TTypedSpinBox;

// Why a text cannot be saved ("is no IPv4 address"); empty when it can.
using TFieldCheck = std::function<std::string(const std::string& Text)>;

// The checks the dialogs share.
namespace checks {
// An IPv4 address without a prefix.
std::string Address(const std::string& Text);
// A whole number within Min..Max.
TFieldCheck WholeNumber(long long Min, long long Max);
// Not empty (blanks count as empty).
std::string Required(const std::string& Text);
}  // namespace checks

class TFieldGuard {
 public:
  // The widget property that holds a guarded field's name.
  static constexpr const char* kFieldNameProperty = "qorField";

  TFieldGuard() = default;
  // Its fields' connections point at it.
  TFieldGuard(const TFieldGuard&) = delete;
  TFieldGuard& operator=(const TFieldGuard&) = delete;

  using TCheck = TFieldCheck;

  // The edit is marked on every change. A secret's text is never shown in the question.
  void Add(QLineEdit* Edit, std::string Name, TCheck Check, bool Secret = false);
  // An edit with an up-down (TEditUpDown): the up-down's range is its check.
  template <class TUpDownEdit>
  void Add(TUpDownEdit* Field, std::string Name) {
    Add(Field->LineEdit(), std::move(Name), [Field](const std::string& Text) {
      return checks::WholeNumber(Field->Min(), Field->Max())(Text);
    });
  }
  // An editable combo: its text.
  void Add(QComboBox* Combo, std::string Name, TCheck Check);
  // A number box: its range is its check, the typed text what is saved.
  void Add(TTypedSpinBox* Box, std::string Name);

  // What the fields show now is what the item holds; Saved false: the item is new.
  void Loaded(bool Saved = true);
  // The same for values read from a file: one the check refuses is kept as read (taken, saved as
  // it stands) but marked while the field shows it, and named by ReportAsRead. ReadCheck, where
  // given, judges a value read in place of the fields' checks.
  using TReadCheck = std::function<std::string(const QWidget* Field, const std::string& Text)>;
  void LoadedAsRead(const TReadCheck& ReadCheck = {});
  bool IsNew() const { return !FSaved; }
  // Marks every field valid or not (after a load, or when a field's check depends on another).
  void Mark() const;

  // Why the field's text is refused; empty when it is taken.
  std::string Why(const QWidget* Field) const;
  bool AnyRefused() const;
  // The text to save: the typed one when taken, else the one loaded.
  std::string Text(const QWidget* Field) const;
  // One line per refused field: "<Item>: <name> "<typed>" <why>; <Owner> keeps <loaded>" for a
  // loaded item ("keeps no <name>" when it held none), "; the new <Noun> is not added" for a new
  // one. Owner: "the <Noun>" where Noun is given, else the item's name. A typed text longer than
  // a line is shown by its start and its length.
  void Report(std::string_view Item, std::string_view Noun, std::vector<std::string>& Lines) const;
  // One line per field that shows a value read that its check refuses:
  // "<Item>: <name> "<read>" as read <why>".
  void ReportAsRead(std::string_view Item, std::vector<std::string>& Lines) const;

 private:
  struct TField {
    QWidget* Widget;
    std::function<QString()> Typed;
    std::string Name;
    TCheck Check;
    bool Secret;
    std::string Loaded;
    // Why the check refuses the value read (LoadedAsRead); empty otherwise.
    std::string AsRead;
  };
  bool ShowsAsRead(const TField& Field) const;
  const TField* Find(const QWidget* Field) const;
  std::string WhyOf(const TField& Field) const;
  void MarkField(const TField& Field) const;
  void Connect(TField& Field);

  std::vector<TField> FFields;
  bool FSaved = false;
};

// Asks whether to save the other changes without the refused values (Lines, from Report); true
// with none. No leaves the dialog open with what was typed.
bool ConfirmRefusedFields(QWidget* Owner, const std::vector<std::string>& Lines);

}  // namespace qor
