/*
 * Lets the user pick the CSV list and decimal separators, each as a character or as its code, and
 * whether to reset after a write. Showing the form copies the ini separators into the CSV format
 * and from there into the edits. Clicking a mode button carries the value over to the other edit,
 * or puts the mode back with a message, while typing only makes the field guard mark what it
 * refuses. OK asks about refused fields, then writes the result to the format and the ini object
 * and saves it. Both separators are judged in the mode their group is in, so changing one can
 * change the verdict on the other.
 */
#include "editor/dialogs/options_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "editor/document/editor_document.h"
#include "editor/helpers/qt_services.h"
#include "formats/csv_format.h"
#include "formats/csv_reader.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

// Whether the CSV reader takes the pair back from a file's header line.
bool ReadableSeparators(int List, int Decimal) {
  // A header line of three bytes is enough to try a pair: list ';' with decimal ',' gives ";,;".
  const std::string header{static_cast<char>(List), static_cast<char>(Decimal),
                           static_cast<char>(List)};
  return CheckCSVHeaderLine({std::string_view(header)}) == TCSVHeaderStatus::Ok;
}

// Tries a code as list separator on its own, whatever the decimal group holds. The partner is '.',
// or ',' when the code is '.' itself, so that the trial cannot fail merely because both are alike.
bool ListUsable(int C) {
  return ReadableSeparators(C, C == '.' ? ',' : '.');
}

// The writer refuses a sign as well: a number's text holds one already.
bool DecimalUsable(int C) {
  // The partner in the trial is ';', and ',' only for ';' itself: decimal ',' is tried as ";,;"
  // and decimal ';' as ",;,".
  return C != '-' && C != '+' && ReadableSeparators(C == ';' ? ',' : ';', C);
}

// Code 0 is refused like 256, and so is a text that gave no number.
bool CodeInRange(const std::optional<int32_t>& Code) {
  return Code && *Code >= 1 && *Code <= 255;
}

std::optional<int32_t> CodeOf(const QLineEdit* Edit) {
  return TryStrToInt(QStringToAnsi(Edit->text()));
}

QString CharText(int Code) {
  return AnsiToQString(std::string(1, static_cast<char>(Code)));
}

// Both must be present: an unusable character and an unreadable code are two missing values, not
// an equal pair.
bool Same(const std::optional<unsigned char>& C, const std::optional<int32_t>& Code) {
  return C && Code && *C == *Code;
}

}  // namespace

bool TOptionsForm::TGroup::CharMode() const {
  return Char->isChecked();
}

void TOptionsForm::TGroup::SetMode(bool CharMode) {
  // Two radio buttons in one box exclude each other, and Qt does not let the checked one be
  // unchecked directly. The call that checks the other button does the switching, so both calls
  // are needed. They emit toggled but not clicked, so the click handlers can call this without
  // starting themselves again.
  Char->setChecked(CharMode);
  Code->setChecked(!CharMode);
  CharEdit->setEnabled(CharMode);
  CodeEdit->setEnabled(!CharMode);
}

std::optional<unsigned char> TOptionsForm::TGroup::Character() const {
  const QString text = CharEdit->text();
  if (text.isEmpty()) return std::nullopt;
  const QString first(text.at(0));
  const std::string ansi = QStringToAnsi(first);
  // A character the file encoding lacks comes back as "?".
  if (ansi.size() != 1 || (ansi[0] == '?' && first != QStringLiteral("?"))) return std::nullopt;
  // Kept unsigned so that bytes above 127 compare equal to codes: byte 0xA7 is 167, where a signed
  // char would give -89.
  return static_cast<unsigned char>(ansi[0]);
}

// Fills both edits whatever the mode, so the character and its code agree afterwards: ';' shows as
// ";" and "59". The mode itself stays as it is.
void TOptionsForm::TGroup::Show(char Separator) {
  const int code = static_cast<unsigned char>(Separator);
  CharEdit->setText(CharText(code));
  CodeEdit->setText(QString::number(code));
}

TOptionsForm::TOptionsForm(TEditorDocument& Document, TFormatGetter Format, TQorOptionsIni& Ini,
                           QWidget* Parent)
    : QDialog(Parent), FDocument(Document), FFormat(std::move(Format)), FIni(Ini) {
  setObjectName(QStringLiteral("OptionsForm"));
  setWindowTitle(QStringLiteral("Options"));
  FOpener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };

  auto* chars = new QGroupBox(QStringLiteral("Separator Characters"), this);
  auto* charsLayout = new QHBoxLayout(chars);
  charsLayout->addWidget(new QLabel(QStringLiteral("ASCII's @"), chars));
  FLink = new QLabel(
      QStringLiteral("<a href=\"%1\">ASCII table</a>").arg(QString::fromLatin1(kAsciiTableUrl)),
      chars);
  FLink->setObjectName(QStringLiteral("Label2"));
  FLink->setCursor(Qt::PointingHandCursor);
  FLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  charsLayout->addWidget(FLink);
  charsLayout->addStretch(1);
  connect(FLink, &QLabel::linkActivated, this, [this] { Label2Click(); });

  // The length limit of 1 does more than limit the typing: MakeGroup also picks the name of the
  // regional button by it, and the findChild calls below depend on that name.
  QWidget* list = MakeGroup(FList, QStringLiteral("List Separator"), "char", 1);
  QWidget* decimal = MakeGroup(FDecimal, QStringLiteral("Decimal Separator"), "dChar", 32767);
  FList.Show(';');
  FDecimal.Show(',');
  connect(FList.Char, &QRadioButton::clicked, this, [this] { charBClick(); });
  connect(FList.Code, &QRadioButton::clicked, this, [this] { charCodeClick(); });
  connect(FDecimal.Char, &QRadioButton::clicked, this, [this] { dCharBClick(); });
  connect(FDecimal.Code, &QRadioButton::clicked, this, [this] { dCharCodeClick(); });
  connect(list->findChild<QPushButton*>(QStringLiteral("RegionalDef")), &QPushButton::clicked, this,
          [this] { RegionalDefClick(); });
  connect(decimal->findChild<QPushButton*>(QStringLiteral("decRegionDef")), &QPushButton::clicked,
          this, [this] { decRegionDefClick(); });
  // The reasons ignore the text they are handed and read the group instead, because the answer
  // also depends on the mode and on the other separator.
  FFields.Add(FList.CharEdit, "list separator",
              [this](const std::string&) { return WhyRefused(FList, false); });
  FFields.Add(FList.CodeEdit, "list separator code",
              [this](const std::string&) { return WhyRefused(FList, true); });
  FFields.Add(FDecimal.CharEdit, "decimal separator",
              [this](const std::string&) { return WhyRefused(FDecimal, false); });
  FFields.Add(FDecimal.CodeEdit, "decimal separator code",
              [this](const std::string&) { return WhyRefused(FDecimal, true); });
  // Each separator is checked against the other, in the mode each is in.
  for (const TGroup* group : {&FList, &FDecimal}) {
    for (QLineEdit* edit : {group->CharEdit, group->CodeEdit})
      connect(edit, &QLineEdit::textChanged, this, [this] { FFields.Mark(); });
    // Watching one button of the pair is enough, since it toggles on a change in either direction.
    connect(group->Char, &QRadioButton::toggled, this, [this] { FFields.Mark(); });
  }

  auto* restart = new QGroupBox(QStringLiteral("KX Automatic restart (RS232)"), this);
  auto* restartLayout = new QVBoxLayout(restart);
  FReset =
      new QCheckBox(QStringLiteral("Reset KX after every Write procedure (recommended)"), restart);
  FReset->setObjectName(QStringLiteral("CheckBox_Reset"));
  FReset->setChecked(true);
  restartLayout->addWidget(FReset);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("Cancel"));
  connect(ok, &QPushButton::clicked, this, [this] { OKClick(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(chars);
  layout->addWidget(list);
  layout->addWidget(decimal);
  layout->addWidget(restart);
  layout->addLayout(buttons);
}

QWidget* TOptionsForm::MakeGroup(TGroup& Group, const QString& Title, const char* Prefix,
                                 int MaxLength) {
  const QString prefix = QString::fromLatin1(Prefix);
  auto* box = new QGroupBox(Title, this);
  auto* grid = new QGridLayout(box);
  Group.Char = new QRadioButton(QStringLiteral("Character used"), box);
  Group.Char->setObjectName(prefix + QStringLiteral("B"));
  Group.Code = new QRadioButton(QStringLiteral("ASCII code of the character used"), box);
  Group.Code->setObjectName(prefix + QStringLiteral("Code"));
  Group.CharEdit = new QLineEdit(box);
  Group.CharEdit->setObjectName(prefix + QStringLiteral("Edit"));
  // The decimal edit accepts a longer text, but Character reads only its first character: ",5"
  // counts as ','.
  Group.CharEdit->setMaxLength(MaxLength);
  Group.CodeEdit = new QLineEdit(box);
  Group.CodeEdit->setObjectName(prefix + QStringLiteral("CodeEdit"));
  // Three characters still let through "999" or "-1", so the range has to be checked apart from
  // this.
  Group.CodeEdit->setMaxLength(3);
  auto* regional = new QPushButton(QStringLiteral("Regional's Defaults"), box);
  regional->setObjectName(Group.CharEdit->maxLength() == 1 ? QStringLiteral("RegionalDef")
                                                           : QStringLiteral("decRegionDef"));
  grid->addWidget(Group.Char, 0, 0);
  grid->addWidget(Group.CharEdit, 0, 1);
  grid->addWidget(Group.Code, 1, 0);
  grid->addWidget(Group.CodeEdit, 1, 1);
  grid->addWidget(regional, 0, 2, 2, 1);
  Group.SetMode(true);
  return box;
}

bool TOptionsForm::ResetAfterWrite() const {
  // The check box itself holds the setting. It starts ticked, keeps its state while the form
  // object lives, and reject puts it back to the state at the showing.
  return FReset->isChecked();
}

void TOptionsForm::ShowFormatSeparators() {
  // Without a getter or a format the edits keep the text they have.
  if (TCSVFormat* format = FFormat ? FFormat() : nullptr) {
    FList.Show(format->GetConfiguredFieldSeparator());
    FDecimal.Show(format->GetConfiguredDecimalSeparator());
  }
}

void TOptionsForm::showEvent(QShowEvent* Event) {
  // The format must get the ini values first, because the edits are filled from the format and not
  // from the ini object.
  if (TCSVFormat* format = FFormat ? FFormat() : nullptr) {
    format->SetFieldSeparator(FIni.ListSeparator);
    format->SetDecimalSeparator(FIni.DecimalSeparator);
  }
  ShowFormatSeparators();
  FShownReset = FReset->isChecked();
  FShownList = FIni.ListSeparator;
  FShownDecimal = FIni.DecimalSeparator;
  // What the ini file holds is taken as it is until the user changes it.
  FFields.Loaded();
  QDialog::showEvent(Event);
}

// Judges a group without regard to the other one; WhyRefused adds the comparison. The rule is
// picked by the address of the group, so callers must pass FList or FDecimal themselves, never a
// copy.
std::optional<int> TOptionsForm::TypedSeparator(const TGroup& Group) const {
  std::optional<int> value;
  if (Group.CharMode()) {
    if (const std::optional<unsigned char> c = Group.Character()) value = *c;
  } else if (const std::optional<int32_t> code = CodeOf(Group.CodeEdit); CodeInRange(code)) {
    value = *code;
  }
  const bool usable = value && (&Group == &FList ? ListUsable(*value) : DecimalUsable(*value));
  return usable ? value : std::nullopt;
}

std::string TOptionsForm::WhyRefused(const TGroup& Group, bool Code) const {
  // True for the edit that is not in use: the code edit in character mode and the character edit
  // in code mode.
  if (Group.CharMode() == Code) return {};
  const bool list = &Group == &FList;
  if (Code) {
    const std::string why = checks::WholeNumber(1, 255)(QStringToAnsi(Group.CodeEdit->text()));
    if (!why.empty()) return why;
  } else if (!Group.Character()) {
    return Group.CharEdit->text().isEmpty() ? "is empty" : "is no character the CSV file can hold";
  }
  const std::optional<int> value = TypedSeparator(Group);
  if (!value) {
    return list ? "cannot separate the columns of the CSV file"
                : "cannot be the decimal separator of the CSV file";
  }
  // The two must differ as saved: a changed separator may not be what the other one saves.
  const TGroup& other = list ? FDecimal : FList;
  // If the other edit gives nothing usable, OK will save its shown separator, so that is the one
  // to differ from.
  const int otherValue = TypedSeparator(other).value_or(static_cast<unsigned char>(Shown(other)));
  // Only a changed separator is blamed. With ';' and ',' shown, typing ',' as list separator gives
  // 44 on both sides and differs from the shown 59, so it is refused, while the untouched decimal
  // ',' passes. Swapping the two is accepted once both are typed.
  if (*value == otherValue && *value != static_cast<unsigned char>(Shown(Group)))
    return list ? "is the decimal separator too" : "is the list separator too";
  return {};
}

char TOptionsForm::SeparatorToSave(const TGroup& Group) const {
  const QLineEdit* edit = Group.CharMode() ? Group.CharEdit : Group.CodeEdit;
  // A list separator refused for being ',' beside a decimal ',' is thus saved as the one shown,
  // such as ';'.
  if (!FFields.Why(edit).empty()) return Shown(Group);
  // Taken: as typed, or as shown when it was not changed.
  const std::optional<int> value = TypedSeparator(Group);
  return value ? static_cast<char>(*value) : Shown(Group);
}

void TOptionsForm::Message(const char* Text) {
  FDocument.MessageBox(Text, "Error", mb::MB_OK | mb::MB_ICONERROR);
}

// Runs after the click has already moved the radio button, so each refusal must put the group back
// into code mode. A code that passes is written to the character edit: 59 becomes ";".
void TOptionsForm::charBClick() {
  const std::optional<int32_t> code = CodeOf(FList.CodeEdit);
  // A number outside the range is let past here to get its own message below: "300" is out of
  // range, while "x" is invalid.
  if (!code || (CodeInRange(code) && !ListUsable(*code))) {
    Message(kOptListInvalidMsg);
    FList.SetMode(false);
    return;
  }
  if (!CodeInRange(code)) {
    Message(kOptListRangeMsg);
    FList.SetMode(false);
    return;
  }
  const bool clash =
      FDecimal.CharMode() ? Same(FDecimal.Character(), code) : CodeOf(FDecimal.CodeEdit) == code;
  if (clash) {
    Message(kOptListClashMsg);
    FList.SetMode(false);
    FList.Code->setFocus();
    return;
  }
  // Filled before the mode changes, so the mark set off by the toggle already judges the new
  // character.
  FList.CharEdit->setText(CharText(*code));
  FList.SetMode(true);
}

// The way back, from character to code. It has no range message, because a character that fits one
// byte cannot exceed 255.
void TOptionsForm::charCodeClick() {
  const std::optional<unsigned char> c = FList.Character();
  if (!c || !ListUsable(*c)) {
    Message(kOptListInvalidMsg);
    FList.SetMode(true);
    FList.Char->setFocus();
    return;
  }
  const bool clash =
      FDecimal.CharMode() ? FDecimal.Character() == c : Same(c, CodeOf(FDecimal.CodeEdit));
  if (clash) {
    Message(kOptListClashMsg);
    FList.SetMode(true);
    FList.Char->setFocus();
    return;
  }
  FList.CodeEdit->setText(QString::number(*c));
  FList.SetMode(false);
}

// Mirrors charBClick with the stricter decimal rule: code 45, a minus sign, is in range and still
// gets the invalid message.
void TOptionsForm::dCharBClick() {
  const std::optional<int32_t> code = CodeOf(FDecimal.CodeEdit);
  if (!code || (CodeInRange(code) && !DecimalUsable(*code))) {
    Message(kOptDecimalInvalidMsg);
    FDecimal.SetMode(false);
    return;
  }
  if (!CodeInRange(code)) {
    Message(kOptDecimalRangeMsg);
    FDecimal.SetMode(false);
    return;
  }
  const bool clash =
      FList.CharMode() ? Same(FList.Character(), code) : CodeOf(FList.CodeEdit) == code;
  if (clash) {
    Message(kOptDecimalClashMsg);
    FDecimal.SetMode(false);
    FDecimal.Code->setFocus();
    return;
  }
  FDecimal.CharEdit->setText(CharText(*code));
  FDecimal.SetMode(true);
}

void TOptionsForm::dCharCodeClick() {
  const std::optional<unsigned char> d = FDecimal.Character();
  if (!d || !DecimalUsable(*d)) {
    Message(kOptDecimalInvalidMsg);
    FDecimal.SetMode(true);
    FDecimal.Char->setFocus();
    return;
  }
  // The character is known to be present here, so comparing the optionals directly cannot match
  // two missing values.
  const bool clash = FList.CharMode() ? FList.Character() == d : Same(d, CodeOf(FList.CodeEdit));
  if (clash) {
    Message(kOptDecimalClashMsg);
    FDecimal.SetMode(true);
    FDecimal.Char->setFocus();
    return;
  }
  FDecimal.CodeEdit->setText(QString::number(*d));
  FDecimal.SetMode(false);
}

void TOptionsForm::RegionalDefClick() {
  // Not checked here: the changed text makes the guard mark a clash, and OK asks about it.
  FList.Show(CSVSystemListSeparator());
}

void TOptionsForm::decRegionDefClick() {
  FDecimal.Show(CSVSystemDecimalSeparator());
}

void TOptionsForm::Label2Click() {
  if (FOpener) FOpener(QUrl(QString::fromLatin1(kAsciiTableUrl)));
}

void TOptionsForm::OKClick() {
  std::vector<std::string> refused;
  FFields.Report("Options", "settings file", refused);
  // Declining leaves the dialog open with nothing written yet.
  if (!ConfirmRefusedFields(this, refused)) return;
  const char list = SeparatorToSave(FList);
  const char decimal = SeparatorToSave(FDecimal);
  TCSVFormat* format = FFormat ? FFormat() : nullptr;
  if (format != nullptr) {
    format->SetFieldSeparator(list);
    format->SetDecimalSeparator(decimal);
  }
  FIni.ListSeparator = list;
  FIni.DecimalSeparator = decimal;
  // A failed save is only logged. The format and the ini object already hold the new separators,
  // so they apply and the dialog closes as usual.
  if (!FIni.Save()) FDocument.Log("Error", "The options could not be written to the ini file.");
  accept();
}

void TOptionsForm::reject() {
  // The click handlers change only the edits, so reading the format again undoes what was typed.
  ShowFormatSeparators();
  FReset->setChecked(FShownReset);
  QDialog::reject();
}

}  // namespace qor
