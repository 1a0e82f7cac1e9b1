#pragma once

// The configuration's named time zones: the editor of one zone rule, its dialog, the zone list
// and the list's dialog, which also chooses the device's local zone and writes /etc/TZ. A refused
// name or part is named before OK: a saved zone keeps what it held for it, a new zone with one is
// not added, and a zone whose rule is refused never becomes the local zone.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/dialogs/field_guard.h"
#include "foundation/time_zone.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qor {

class TKXSetupData;
class TLinuxConf;
class TQorGrid;

// Why a rule cannot be a zone's ("is no valid rule"); empty when it can.
std::string WhyZoneRuleRefused(const std::string& Rule);
// The question's line when Chosen cannot become List's local zone (its rule is refused and it is
// not the local zone already); empty when it can.
std::string WhyLocalZoneRefused(const TTimeZoneList& List, const TPosixTimezoneString* Chosen);
// /etc/TZ from the local zone; a local zone whose rule is refused (as a file gave it) leaves the
// file as it is.
void WriteLocalZoneFile(const TTimeZoneList& List, TLinuxConf& Linux);

// Edits one zone's parts and its whole rule; the zone is the owner's. Filling the controls from
// the zone stores nothing again.
class TTimeZone_Frame : public QWidget {
 public:
  explicit TTimeZone_Frame(QWidget* Parent = nullptr);

  void SetZone(TPosixTimezoneString* Zone) { FZone = Zone; }
  TPosixTimezoneString* Zone() const { return FZone; }
  // Description, line break, rule; remembers the description as the old name. Saved false: a
  // new zone, which is not added while one of its fields is refused.
  void LoadLines(const std::string& Text, bool Saved = true);
  void FillControls();
  // Refills the hidden name list from the configuration's zones.
  void FillNames(const TTimeZoneList& List);
  // One line a refused name or part, or a rule they would make that is refused.
  void GetRefusedFields(std::vector<std::string>& Names) const;
  // Adds or updates the zone; a refused field keeps what was loaded. False when nothing is stored:
  // a new zone with a refused field.
  bool Save(TTimeZoneList& List);
  const std::string& OldName() const { return FOldName; }

  // The zone's description changed by the name edit.
  std::function<void(const std::string& Name)> OnNameChanged;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void StdChanged();
  void DstChanged();
  void DstClicked(bool Checked);
  void RuleEdited();
  void NameEdited();
  void NamePicked(int Index);
  void ShowRule();
  std::string ItemName() const;
  // Whether a part or the DST switch differs from what was loaded.
  bool PartsChanged() const;
  // The rule the accepted parts make, a refused one as loaded.
  std::string ComposedRule() const;
  // The rule to save: while no part changed, the typed rule when taken, else the one loaded;
  // otherwise the rule the parts make, or the one loaded when the device could not read that.
  std::string RuleToSave() const;
  // The question's line for the rule itself, when no name or part explains it.
  std::string RuleLine() const;

  TPosixTimezoneString* FZone = nullptr;
  std::string FOldName;
  // The zone as loaded.
  TPosixTimezoneString FLoaded;
  bool FLoadedDst = false;
  TFieldGuard FNameField;
  TFieldGuard FParts;
  TFieldGuard FRuleField;
  const TTimeZoneList* FNames = nullptr;
  bool FFilling = false;

  friend struct TTimeZoneFormsTestAccess;

  QLineEdit* Edit_name = nullptr;
  QComboBox* ComboBox_name = nullptr;
  QComboBox* ComboBox_std = nullptr;
  QLineEdit* Edit_offset1 = nullptr;
  QCheckBox* DST_CheckBox = nullptr;
  QWidget* DST_Panel = nullptr;
  QComboBox* ComboBox_dst = nullptr;
  QLineEdit* Edit_offset2 = nullptr;
  QLineEdit* Edit_start = nullptr;
  QLineEdit* Edit_end = nullptr;
  QLineEdit* Edit_time1 = nullptr;
  QLineEdit* Edit_time2 = nullptr;
  QLineEdit* Edit_str = nullptr;
};

class TTimezoneForm : public QDialog {
 public:
  explicit TTimezoneForm(QWidget* Parent = nullptr);
  ~TTimezoneForm() override;

  // Saved false: a new zone.
  void Load(const std::string& Lines, bool Saved = true);
  TTimeZone_Frame* Frame() const { return FFrame; }
  void accept() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  std::unique_ptr<TPosixTimezoneString> FZone;
  TTimeZone_Frame* FFrame;
};

// The zones as rows (number, description, rule), the last the "new" row, and the local zone.
class TFrame_TImezoneList : public QWidget {
 public:
  // The grid grows with its rows up to this many; a longer list scrolls.
  static constexpr int kMaxShownRows = 20;

  explicit TFrame_TImezoneList(QWidget* Parent = nullptr);

  void Load(TTimeZoneList& List);
  void Refresh();
  // Deletes the zones no row names and sets the chosen local zone unless it is refused.
  void Apply(TTimeZoneList& List);
  // The zone chosen in "Localtime:", null when none is.
  TPosixTimezoneString* ChosenZone() const;
  // The rows and the zone chosen, as text.
  std::vector<std::string> State() const;

  int RowCount() const { return static_cast<int>(FRows.size()); }
  TPosixTimezoneString* RowZone(int Row) const;
  std::string RowText(int Col, int Row) const;
  void DblClickRow(int Row);
  void DeleteRow(int Row);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TRow {
    std::string Description;
    std::string Rule;
    TPosixTimezoneString* Zone = nullptr;
  };
  std::vector<TRow> FRows;
  TTimeZoneList* FList = nullptr;

  friend struct TTimeZoneFormsTestAccess;

  TQorGrid* AdvStringGrid_TZList = nullptr;
  QComboBox* ComboBox_TZList = nullptr;
};

// The zone list and the modified mark as a dialog found them; the zone editor's OK changes the
// list at once, so a Cancel above it puts them back.
class TZoneListState {
 public:
  void Take(TKXSetupData& Setup);
  // Nothing before a Take.
  void Restore(TKXSetupData& Setup) const;

 private:
  std::unique_ptr<TTimeZoneList> FZones;
  bool FModified = false;
};

class TForm_TZList : public QDialog {
 public:
  explicit TForm_TZList(QWidget* Parent = nullptr);
  TFrame_TImezoneList* Frame() const { return FFrame; }
  void accept() override;
  // Undoes what the zone editor's OK changed.
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  std::vector<std::string> State() const;

  TFrame_TImezoneList* FFrame;
  TZoneListState FShown;
  std::vector<std::string> FLoaded;
};

// The zone editor that the list opens; made on first use and kept.
TTimezoneForm* GetTimezoneForm();

}  // namespace qor
