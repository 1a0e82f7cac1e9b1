#pragma once

// The configuration's named time zones: the editor of one zone rule, its dialog, the zone list
// and the list's dialog, which also chooses the device's local zone and writes /etc/TZ.

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qor {

class TPosixTimezoneString;
class TQorGrid;
class TTimeZoneList;

// Edits one zone's parts and its whole rule; the zone is the owner's. Filling the controls from
// the zone stores nothing again.
class TTimeZone_Frame : public QWidget {
 public:
  explicit TTimeZone_Frame(QWidget* Parent = nullptr);

  void SetZone(TPosixTimezoneString* Zone) { FZone = Zone; }
  TPosixTimezoneString* Zone() const { return FZone; }
  // Description, line break, rule; remembers the description as the old name.
  void LoadLines(const std::string& Text);
  void FillControls();
  // Refills the hidden name list from the configuration's zones.
  void FillNames(const TTimeZoneList& List);
  // False when the name is empty or "custom..", which is never stored.
  bool Save(TTimeZoneList& List);
  const std::string& OldName() const { return FOldName; }

  // The zone's description changed by the name edit.
  std::function<void(const std::string& Name)> OnNameChanged;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void StdChanged();
  void DstChanged();
  void PartChanged(QWidget* Control, bool Valid);
  void DstClicked(bool Checked);
  void RuleEdited();
  void NameEdited();
  void NamePicked(int Index);
  void ShowRule();

  TPosixTimezoneString* FZone = nullptr;
  std::string FOldName;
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

  void Load(const std::string& Lines);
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
  // Deletes the zones no row names and sets the chosen local zone.
  void Apply(TTimeZoneList& List);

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

class TForm_TZList : public QDialog {
 public:
  explicit TForm_TZList(QWidget* Parent = nullptr);
  TFrame_TImezoneList* Frame() const { return FFrame; }
  void accept() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  TFrame_TImezoneList* FFrame;
};

// The zone editor that the list opens; made on first use and kept.
TTimezoneForm* GetTimezoneForm();

}  // namespace qor
