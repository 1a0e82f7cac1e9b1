#pragma once

// The options dialog: the list and decimal separators of the CSV configuration format, each as a
// character or as its code 1..255, stored in the program's ini file; and whether the device is
// reset after every write over the serial link, which lasts for the run. A separator that is
// refused is marked as it is typed, named on OK and keeps the one the ini file holds.

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

#include "editor/dialogs/field_guard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qor {

class TCSVFormat;
class TEditorDocument;
class TQorOptionsIni;

// The messages of the dialog, as the user reads them.
inline constexpr const char* kOptListClashMsg =
    "This character cannot be used as a coloumn separator because it is also used as decimal "
    "separator in current regional settings, which will create problems later on. Please choose "
    "a different delimiter.";
inline constexpr const char* kOptDecimalClashMsg =
    "This character cannot be used as a decimal separator because it is also used as coloumn "
    "separator in current regional settings, which will create problems later on. Please choose "
    "a different delimiter.";
inline constexpr const char* kOptListRangeMsg =
    "Coloumn separator ASCII code must be in range 1 - 255.";
inline constexpr const char* kOptDecimalRangeMsg =
    "Decimal separator ASCII code must be in range 1 - 255.";
inline constexpr const char* kOptListInvalidMsg =
    "Invalid coloumn separator character code entered!";
inline constexpr const char* kOptDecimalInvalidMsg =
    "Invalid decimal separator character code entered!";

// The code table the link opens: the characters of the file encoding with their codes.
inline constexpr const char* kAsciiTableUrl = "https://en.wikipedia.org/wiki/Windows-1252";

class TOptionsForm : public QDialog {
 public:
  using TFormatGetter = std::function<TCSVFormat*()>;
  // Opens an address in the default browser; tests replace it.
  using TUrlOpener = std::function<bool(const QUrl&)>;

  TOptionsForm(TEditorDocument& Document, TFormatGetter Format, TQorOptionsIni& Ini,
               QWidget* Parent);

  void SetUrlOpener(TUrlOpener Opener) { FOpener = std::move(Opener); }
  // Whether the device is reset after a serial write.
  bool ResetAfterWrite() const;

  // Escape anywhere, and Cancel: the separators and the reset tick as they were shown.
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  struct TGroup {
    QRadioButton* Char = nullptr;
    QRadioButton* Code = nullptr;
    QLineEdit* CharEdit = nullptr;
    QLineEdit* CodeEdit = nullptr;
    bool CharMode() const;
    void SetMode(bool CharMode);
    // The first character of the edit as a byte; none when the edit is empty or the character
    // is not one of the file encoding.
    std::optional<unsigned char> Character() const;
    void Show(char Separator);
  };

  QWidget* MakeGroup(TGroup& Group, const QString& Title, const char* Prefix, int MaxLength);
  void ShowFormatSeparators();
  void Message(const char* Text);
  // Why the group's character edit (Code false) or code edit is refused; the edit of the other
  // mode is not saved and refuses nothing.
  std::string WhyRefused(const TGroup& Group, bool Code) const;
  // The separator the group's edit in use gives on its own, none where it gives none.
  std::optional<int> TypedSeparator(const TGroup& Group) const;
  // The separator OK saves for the group: the typed one where it is taken, else the shown one.
  char SeparatorToSave(const TGroup& Group) const;
  char Shown(const TGroup& Group) const { return &Group == &FList ? FShownList : FShownDecimal; }

  void charBClick();
  void charCodeClick();
  void dCharBClick();
  void dCharCodeClick();
  void RegionalDefClick();
  void decRegionDefClick();
  void Label2Click();
  void OKClick();

  TEditorDocument& FDocument;
  TFormatGetter FFormat;
  TQorOptionsIni& FIni;
  TUrlOpener FOpener;
  TGroup FList;
  TGroup FDecimal;
  QLabel* FLink = nullptr;
  QCheckBox* FReset = nullptr;
  bool FShownReset = true;
  // The separators of the ini file at the showing, which a refused one keeps.
  char FShownList = ';';
  char FShownDecimal = ',';
  TFieldGuard FFields;
};

}  // namespace qor
