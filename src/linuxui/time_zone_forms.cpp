/*
 * Edits POSIX time zone rules and the list of zones they belong to. The zone frame keeps one zone
 * in step in two forms, as single parts and as one rule text: a change on either side goes into
 * the working zone and from there to the other side. What gets saved comes from the field guards
 * and the zone as loaded, not from that working zone. The list frame opens the zone editor on a
 * double click, and the editor's OK writes to the setup's list at once. For that reason the list
 * dialog copies the zones when shown, puts them back on Cancel, and on OK deletes zones, sets the
 * local zone and writes the TZ file.
 */
#include "linuxui/time_zone_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "editor/grids/grid.h"
#include "editor/helpers/editor_interfaces.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/time_zone.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/linux_conf_file.h"
#include "linuxui/linuxui.h"
#include "linuxui/settings_dialog.h"
#include "linuxui/shared_widgets.h"
#include "model/setup_data.h"

namespace qor {

namespace {

constexpr const char* kOffsetForm = "[+-]hh[:mm[:ss]] {h=0-23, m/s=0-59}";
// Stays in lower case, because NameEdited compares it with lower-cased text.
constexpr const char* kCustomName = "custom..";

std::string A(const QString& Text) {
  return QStringToAnsi(Text);
}

// An abbreviation as the device's C library reads it: capital letters only.
bool IsZoneAbbreviation(const std::string& Text) {
  // The test for empty text is needed, as all_of is true for an empty range. "CEST" passes; "Cest"
  // and "UTC1" do not.
  return !Text.empty() &&
         std::all_of(Text.begin(), Text.end(), [](char C) { return C >= 'A' && C <= 'Z'; });
}

// Like the other Why... functions, returns an empty string for accepted text. Otherwise the words
// continue a sentence that starts with the field or its value.
std::string WhyAbbreviationRefused(const std::string& Text) {
  return IsZoneAbbreviation(Text) ? std::string() : "is no abbreviation of capital letters A-Z";
}

// Whether empty text passes is the caller's choice: a DST offset may be left out, a standard
// offset only while the zone has no DST.
std::string WhyOffsetRefused(const std::string& Text, bool EmptyAllowed) {
  if (TPosixTimezoneString::IsValidOffset(Text, EmptyAllowed)) return {};
  return Text.empty() ? "is empty" : "is no offset [+-]hh[:mm[:ss]] (h 0-23, m and s 0-59)";
}

std::string WhyZoneNameRefused(const std::string& Text) {
  // A name of nothing but spaces and tabs counts as empty too.
  if (Text.find_first_not_of(" \t") == std::string::npos) return "is empty";
  if (SameText(Text, kCustomName)) return "is the list's placeholder name";
  // The zone list stores a zone as "name##rule", one a line.
  if (Text.find('#') != std::string::npos) return "holds a \"#\", which the zone list cannot keep";
  // The cast matters where char is signed: a byte such as 0xE4 would be negative there, hence
  // below 0x20, and accented names would be refused. A line break is caught here, which the list's
  // one line a zone needs.
  if (std::any_of(Text.begin(), Text.end(),
                  [](char C) { return static_cast<unsigned char>(C) < 0x20; }))
    return "holds a control character";
  return {};
}

// An editable combo box draws its text in its inner line edit, so the colour has to go there. Red
// false sets plain black, not the colour the control had before.
void SetFontRed(QWidget* Control, bool Red) {
  if (auto* combo = qobject_cast<QComboBox*>(Control); combo != nullptr && combo->lineEdit())
    Control = combo->lineEdit();
  QPalette palette = Control->palette();
  palette.setColor(QPalette::Text, Red ? QColor(Qt::red) : QColor(Qt::black));
  Control->setPalette(palette);
}

QLineEdit* NewEdit(QWidget* Parent, const char* Name, const QString& Hint) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  edit->setToolTip(Hint);
  return edit;
}

QComboBox* NewCombo(QWidget* Parent, const char* Name, const QStringList& Items,
                    const QString& Hint) {
  auto* combo = new QComboBox(Parent);
  combo->setObjectName(QString::fromLatin1(Name));
  combo->setEditable(true);
  // The items are only suggestions: any text may be typed, and Enter does not add it to the list.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems(Items);
  combo->setToolTip(Hint);
  return combo;
}

// Shows a text that need not be among the items. The index goes first, because setting it changes
// the edit text as well: for "MSK" in a list without it the index becomes -1, which clears the
// text, and the last line then writes "MSK".
void SetComboText(QComboBox* Combo, const std::string& Text) {
  const int at = Combo->findText(AnsiToQString(Text), Qt::MatchExactly);
  Combo->setCurrentIndex(at);
  Combo->setEditText(AnsiToQString(Text));
}

}  // namespace

// Checks in two steps: the syntax of the whole rule, then the abbreviations, which can be read
// once the rule is parsed into a zone. An empty DST name passes, since a rule may have no DST.
std::string WhyZoneRuleRefused(const std::string& Rule) {
  if (!TPosixTimezoneString::IsValidRule(Rule)) return "is no valid rule";
  TPosixTimezoneString zone;
  zone.SetRule(Rule);
  if (!IsZoneAbbreviation(zone.GetStdName()) ||
      (!zone.GetDstName().empty() && !IsZoneAbbreviation(zone.GetDstName())))
    return "names its zone with other than capital letters A-Z";
  return {};
}

std::string WhyLocalZoneRefused(const TTimeZoneList& List, const TPosixTimezoneString* Chosen) {
  const TPosixTimezoneString* local = List.GetLocalZone();
  // The zone that is local already is never refused, even if its rule would fail the check, so an
  // old setting does not block OK. Pointers are compared, so Chosen must point into List itself
  // and not to a copy.
  if (Chosen == nullptr || Chosen == local) return {};
  const std::string why = WhyZoneRuleRefused(Chosen->GetRule());
  if (why.empty()) return {};
  return fmt::format("Localtime: zone \"{}\" rule \"{}\" {}; the device keeps {}",
                     Chosen->GetDescription(), Chosen->GetRule(), why,
                     local != nullptr ? local->GetDescription() : std::string("its zone"));
}

// With no local zone, or one whose rule is refused, the file keeps the text it has. The text
// written is the zone's device rule, which has its own getter beside the plain rule.
void WriteLocalZoneFile(const TTimeZoneList& List, TLinuxConf& Linux) {
  const TPosixTimezoneString* local = List.GetLocalZone();
  if (local != nullptr && WhyZoneRuleRefused(local->GetRule()).empty())
    Linux.GetTZFile()->SetText(local->GetDeviceRule());
}

// ---------------------------------------------------------------------------------------------

TTimeZone_Frame::TTimeZone_Frame(QWidget* Parent) : QWidget(Parent) {
  // The controls are built and given their first texts before any signal is connected, so no
  // handler runs on a half-built frame.
  auto* layout = new QFormLayout(this);
  const QString offsetForm = QString::fromLatin1(kOffsetForm);

  // The name has two controls in one row, an edit and a combo box that starts hidden. NameEdited
  // reads the combo box while it is shown and the edit otherwise.
  auto* nameBox = new QWidget(this);
  auto* nameLayout = new QHBoxLayout(nameBox);
  nameLayout->setContentsMargins(0, 0, 0, 0);
  Edit_name = NewEdit(nameBox, "Edit_name", QString());
  ComboBox_name = NewCombo(nameBox, "ComboBox_name", {}, QString());
  ComboBox_name->setVisible(false);
  nameLayout->addWidget(Edit_name);
  nameLayout->addWidget(ComboBox_name);
  layout->addRow(QStringLiteral("Name:"), nameBox);

  ComboBox_std = NewCombo(this, "ComboBox_std", {"CET", "EET", "UTC", "WET"},
                          QStringLiteral("Specifies the abbreviation of the time zone"));
  layout->addRow(QStringLiteral("Standard:"), ComboBox_std);
  Edit_offset1 = NewEdit(this, "Edit_offset1", QStringLiteral("Offset from UTC;\n") + offsetForm);
  layout->addRow(QStringLiteral("Offset:"), Edit_offset1);

  DST_CheckBox = new QCheckBox(QStringLiteral("Daylight saving time (DST)"), this);
  DST_CheckBox->setObjectName(QStringLiteral("DST_CheckBox"));
  DST_CheckBox->setChecked(true);
  layout->addRow(DST_CheckBox);

  DST_Panel = new QWidget(this);
  DST_Panel->setObjectName(QStringLiteral("DST_Panel"));
  auto* dst = new QFormLayout(DST_Panel);
  dst->setContentsMargins(0, 0, 0, 0);
  ComboBox_dst = NewCombo(
      DST_Panel, "ComboBox_dst", {"EEST", "CEST", "UTC", "WEST"},
      QStringLiteral("Specifies the abbreviation of the time zone during daylight savings time"));
  dst->addRow(QStringLiteral("DST:"), ComboBox_dst);
  Edit_offset2 = NewEdit(DST_Panel, "Edit_offset2",
                         QStringLiteral("How many hours changed during DST;\n") + offsetForm);
  dst->addRow(QStringLiteral("Offset:"), Edit_offset2);
  const QString dateHint = QStringLiteral(
      "Mm.w.d {month=1-12, week=1-5 (5 is always last), day=0-6}\n"
      "Jn {n=1-365 Feb29 is never counted}\n"
      "n {n=0-365 Feb29 is counted in leap years}");
  Edit_start = NewEdit(DST_Panel, "Edit_start", dateHint);
  Edit_time1 = NewEdit(DST_Panel, "Edit_time1",
                       QStringLiteral("Time when DST goes into effect;\n") + offsetForm);
  Edit_end = NewEdit(DST_Panel, "Edit_end", dateHint);
  Edit_time2 = NewEdit(DST_Panel, "Edit_time2",
                       QStringLiteral("Time when DST goes out of effect;\n") + offsetForm);
  dst->addRow(QStringLiteral("Start:"), Edit_start);
  dst->addRow(QStringLiteral("Start time:"), Edit_time1);
  dst->addRow(QStringLiteral("End:"), Edit_end);
  dst->addRow(QStringLiteral("End time:"), Edit_time2);
  layout->addRow(DST_Panel);

  Edit_str =
      NewEdit(this, "Edit_str",
              QStringLiteral("\"std offset dst [offset],start[/time],end[/time]\" (w/no spaces)"));
  Edit_str->setText(QString::fromLatin1(TPosixTimezoneString::kDefaultRule));
  layout->addRow(Edit_str);

  connect(ComboBox_std, &QComboBox::editTextChanged, this, [this] { StdChanged(); });
  connect(ComboBox_dst, &QComboBox::editTextChanged, this, [this] { DstChanged(); });
  ComboBox_dst->installEventFilter(this);
  using TSetter = void (TPosixTimezoneString::*)(std::string_view);
  // The six edits differ only in the zone setter they call, so each is paired with its member
  // function and they share one handler. The setter is captured under a new name because a C++17
  // lambda cannot capture a structured binding directly.
  for (auto [edit, partSetter] :
       {std::pair<QLineEdit*, TSetter>{Edit_offset1, &TPosixTimezoneString::SetStdOffset},
        {Edit_offset2, &TPosixTimezoneString::SetDstOffset},
        {Edit_start, &TPosixTimezoneString::SetDstStartDate},
        {Edit_end, &TPosixTimezoneString::SetDstEndDate},
        {Edit_time1, &TPosixTimezoneString::SetDstStartTime},
        {Edit_time2, &TPosixTimezoneString::SetDstEndTime}}) {
    connect(edit, &QLineEdit::textChanged, this, [this, setter = partSetter](const QString& Text) {
      // While FillControls writes the edits, their signals must not go back into the zone:
      // ShowRule would then rewrite the rule text the user may be typing.
      if (FFilling || FZone == nullptr) return;
      (FZone->*setter)(A(Text));
      ShowRule();
    });
  }
  // The clicked signal comes from the user, not from setChecked, so FillControls can set the box
  // without clearing or rebuilding the zone's DST part.
  connect(DST_CheckBox, &QCheckBox::clicked, this, [this](bool Checked) { DstClicked(Checked); });
  connect(Edit_str, &QLineEdit::textChanged, this, [this] { RuleEdited(); });
  connect(Edit_name, &QLineEdit::textChanged, this, [this] { NameEdited(); });
  connect(ComboBox_name, &QComboBox::editTextChanged, this, [this] { NameEdited(); });
  connect(ComboBox_name, &QComboBox::activated, this, [this](int Index) { NamePicked(Index); });

  // The DST parts count only while the zone has DST.
  auto ifDst = [this](TFieldGuard::TCheck Check) {
    // The box is read each time the check runs, not when it is registered. With the box off,
    // whatever the hidden panel still holds is accepted.
    return [this, Check](const std::string& Text) {
      return DST_CheckBox->isChecked() ? Check(Text) : std::string();
    };
  };
  // Name, parts and rule have separate guards because they are treated differently: a refused part
  // silences the message about the rule, and RuleToSave chooses between the parts and the rule
  // text.
  FNameField.Add(Edit_name, "name", WhyZoneNameRefused);
  FParts.Add(ComboBox_std, "standard name", WhyAbbreviationRefused);
  FParts.Add(Edit_offset1, "offset", [this](const std::string& Text) {
    // With DST the standard offset is required; without DST it may be empty, as in the rule "UTC".
    return WhyOffsetRefused(Text, !DST_CheckBox->isChecked());
  });
  FParts.Add(ComboBox_dst, "DST name", ifDst(WhyAbbreviationRefused));
  FParts.Add(Edit_offset2, "DST offset",
             ifDst([](const std::string& Text) { return WhyOffsetRefused(Text, true); }));
  const auto date = [](const std::string& Text) -> std::string {
    return TPosixTimezoneString::IsValidDateRule(Text) ? "" : "is no date Mm.w.d, Jn or n";
  };
  const auto time = [](const std::string& Text) -> std::string {
    return TPosixTimezoneString::IsValidTime(Text) ? "" : "is no time hh[:mm[:ss]]";
  };
  FParts.Add(Edit_start, "DST start", ifDst(date));
  FParts.Add(Edit_time1, "DST start time", ifDst(time));
  FParts.Add(Edit_end, "DST end", ifDst(date));
  FParts.Add(Edit_time2, "DST end time", ifDst(time));
  FRuleField.Add(Edit_str, "rule", WhyZoneRuleRefused);
}

bool TTimeZone_Frame::eventFilter(QObject* Watched, QEvent* Event) {
  // Leaving the DST name writes it to the zone again, even when its text has not changed.
  if (Watched == ComboBox_dst && Event->type() == QEvent::FocusOut) DstChanged();
  return QWidget::eventFilter(Watched, Event);
}

// Starts an edit. Text holds the name and the rule on separate lines, such as "TZ3\r\nUTC"; Saved
// is false for a zone the list does not have yet. FOldName and FLoaded keep the zone as it was,
// since FZone follows the typing. The guards are told last, once the controls show the loaded
// zone.
void TTimeZone_Frame::LoadLines(const std::string& Text, bool Saved) {
  if (FZone == nullptr) return;
  FZone->SetLines(Text);
  FOldName = FZone->GetDescription();
  FLoaded = *FZone;
  FillControls();
  ShowRule();
  // Read from the box after FillControls has set it; PartsChanged compares against this.
  FLoadedDst = DST_CheckBox->isChecked();
  FNameField.Loaded(Saved);
  FParts.Loaded(Saved);
  FRuleField.Loaded(Saved);
}

// Writes the zone into the name and part controls with FFilling set, so that their handlers leave
// the zone alone. The rule edit is left out on purpose: RuleEdited calls this while the user is
// typing there, and ShowRule fills it where that is wanted.
void TTimeZone_Frame::FillControls() {
  if (FZone == nullptr) return;
  FFilling = true;
  Edit_name->setText(AnsiToQString(FZone->GetDescription()));
  ComboBox_name->setEditText(AnsiToQString(FZone->GetDescription()));
  SetComboText(ComboBox_std, FZone->GetStdName());
  Edit_offset1->setText(AnsiToQString(FZone->GetStdOffset()));
  // A zone has DST exactly when its DST name is not empty; this decides both the box and the
  // panel.
  const bool dst = !FZone->GetDstName().empty();
  DST_CheckBox->setChecked(dst);
  DST_Panel->setVisible(dst);
  SetComboText(ComboBox_dst, FZone->GetDstName());
  Edit_offset2->setText(AnsiToQString(FZone->GetDstOffset()));
  Edit_start->setText(AnsiToQString(FZone->GetDstStartDate()));
  Edit_end->setText(AnsiToQString(FZone->GetDstEndDate()));
  Edit_time1->setText(AnsiToQString(FZone->GetDstStartTime()));
  Edit_time2->setText(AnsiToQString(FZone->GetDstEndTime()));
  FFilling = false;
}

// Keeps a pointer to List for NamePicked, so the list must live as long as names can be picked.
// The typed text is saved and put back, because clearing the items and adding the first one both
// change the edit text.
void TTimeZone_Frame::FillNames(const TTimeZoneList& List) {
  FNames = &List;
  const QSignalBlocker block(ComboBox_name);
  const QString text = ComboBox_name->currentText();
  ComboBox_name->clear();
  for (int i = 0; i < List.Count(); ++i)
    ComboBox_name->addItem(AnsiToQString(List.GetZone(i)->GetDescription()), i + 1);
  ComboBox_name->setEditText(text);
}

// Messages name the zone as it was loaded, also while the user is renaming it.
std::string TTimeZone_Frame::ItemName() const {
  return fmt::format("Time zone \"{}\"", FOldName);
}

// Compares with the zone as loaded, so a value typed back to what it was counts as unchanged. The
// DST parts matter only with the box on; if it is off here, it was off when loaded too, as the
// first test has returned otherwise.
bool TTimeZone_Frame::PartsChanged() const {
  if (DST_CheckBox->isChecked() != FLoadedDst) return true;
  if (A(ComboBox_std->currentText()) != FLoaded.GetStdName() ||
      A(Edit_offset1->text()) != FLoaded.GetStdOffset())
    return true;
  if (!DST_CheckBox->isChecked()) return false;
  return A(ComboBox_dst->currentText()) != FLoaded.GetDstName() ||
         A(Edit_offset2->text()) != FLoaded.GetDstOffset() ||
         A(Edit_start->text()) != FLoaded.GetDstStartDate() ||
         A(Edit_time1->text()) != FLoaded.GetDstStartTime() ||
         A(Edit_end->text()) != FLoaded.GetDstEndDate() ||
         A(Edit_time2->text()) != FLoaded.GetDstEndTime();
}

std::string TTimeZone_Frame::ComposedRule() const {
  // Starts from the loaded zone and takes each part through its guard, not from FZone, which also
  // holds text that was refused.
  TPosixTimezoneString zone = FLoaded;
  zone.SetStdName(FParts.Text(ComboBox_std));
  zone.SetStdOffset(FParts.Text(Edit_offset1));
  if (!DST_CheckBox->isChecked()) {
    // The hidden panel keeps its texts, so with the box off they must not be read into the rule.
    zone.ClearDst();
    return zone.GetRule();
  }
  zone.SetDstName(FParts.Text(ComboBox_dst));
  zone.SetDstOffset(FParts.Text(Edit_offset2));
  zone.SetDstStartDate(FParts.Text(Edit_start));
  zone.SetDstStartTime(FParts.Text(Edit_time1));
  zone.SetDstEndDate(FParts.Text(Edit_end));
  zone.SetDstEndTime(FParts.Text(Edit_time2));
  return zone.GetRule();
}

// Unchanged parts mean the rule field decides. A rule typed by hand and accepted has already
// refilled the parts, so it comes back here as changed parts and is composed from them. If the
// composed rule is refused, the loaded one is saved.
std::string TTimeZone_Frame::RuleToSave() const {
  // A rule as loaded stays as it is, also one the checks would refuse as typed.
  if (!PartsChanged()) return FRuleField.Text(Edit_str);
  const std::string composed = ComposedRule();
  return WhyZoneRuleRefused(composed).empty() ? composed : FLoaded.GetRule();
}

std::string TTimeZone_Frame::RuleLine() const {
  // A refused part makes the rule refused too; the part says why.
  if (FParts.AnyRefused()) return {};
  std::string typed = A(Edit_str->text());
  std::string why = FRuleField.Why(Edit_str);
  // Parts that each pass alone are still checked together as one rule. The message then quotes the
  // composed rule, not the text in the edit.
  if (why.empty() && PartsChanged()) {
    typed = ComposedRule();
    why = WhyZoneRuleRefused(typed);
  }
  if (why.empty()) return {};
  return fmt::format(
      "{}: rule \"{}\" {}; {}", ItemName(), typed, why,
      FRuleField.IsNew() ? "the new zone is not added" : "the zone keeps " + RuleToSave());
}

void TTimeZone_Frame::GetRefusedFields(std::vector<std::string>& Names) const {
  const std::string item = ItemName();
  FNameField.Report(item, "zone", Names);
  FParts.Report(item, "zone", Names);
  const std::string rule = RuleLine();
  if (!rule.empty()) Names.push_back(rule);
}

// A new zone with anything refused is not added at all, while a known zone is saved with what its
// guards and RuleToSave give for the refused fields. Returns false when nothing was written.
bool TTimeZone_Frame::Save(TTimeZoneList& List) {
  if (FZone == nullptr) return false;
  if (FNameField.IsNew() && (FNameField.AnyRefused() || FParts.AnyRefused() || !RuleLine().empty()))
    return false;
  TPosixTimezoneString zone;
  zone.SetDescription(FNameField.Text(Edit_name));
  zone.SetRule(RuleToSave());
  // The loaded name goes along with the new zone, because the name itself may have been edited.
  List.UpdateZone(FOldName, zone);
  return true;
}

void TTimeZone_Frame::StdChanged() {
  if (FFilling || FZone == nullptr) return;
  FZone->SetStdName(A(ComboBox_std->currentText()));
  ShowRule();
}

void TTimeZone_Frame::DstChanged() {
  // With the box off the name must stay out of the zone, since a DST name alone makes the zone one
  // with DST.
  if (FFilling || FZone == nullptr || !DST_CheckBox->isChecked()) return;
  FZone->SetDstName(A(ComboBox_dst->currentText()));
  ShowRule();
}

// Switching DST off clears it in the zone but not in the panel's controls, so switching it on
// again brings back the same name, offsets and dates.
void TTimeZone_Frame::DstClicked(bool Checked) {
  if (FZone == nullptr) return;
  DST_Panel->setVisible(Checked);
  if (!Checked) {
    FZone->ClearDst();
  } else {
    // The panel shows a DST part; the zone gets it back rather than saving without one.
    FZone->SetDstName(A(ComboBox_dst->currentText()));
    FZone->SetDstOffset(A(Edit_offset2->text()));
    FZone->SetDstStartDate(A(Edit_start->text()));
    FZone->SetDstStartTime(A(Edit_time1->text()));
    FZone->SetDstEndDate(A(Edit_end->text()));
    FZone->SetDstEndTime(A(Edit_time2->text()));
  }
  ShowRule();
  // The checks of the parts depend on the box, so their marks are renewed although no text has
  // changed.
  FParts.Mark();
}

// Shows the zone's rule without calling RuleEdited, which would parse the text and refill the very
// part control being typed in. As the blocked signal reaches no one, the rule's mark is renewed by
// hand.
void TTimeZone_Frame::ShowRule() {
  if (FZone == nullptr) return;
  {
    const QSignalBlocker block(Edit_str);
    Edit_str->setText(AnsiToQString(FZone->GetRule()));
  }
  FRuleField.Mark();
}

void TTimeZone_Frame::RuleEdited() {
  if (FFilling || FZone == nullptr) return;
  const std::string text = A(Edit_str->text());
  // The working zone takes the text even when it is refused, but the parts are refilled only from
  // an accepted rule. For "cet-1" the lower-case name is refused, so the parts keep their values
  // until the rule is right.
  FZone->SetRule(text);
  if (!WhyZoneRuleRefused(text).empty()) return;
  FillControls();
  FParts.Mark();
}

// Serves both name controls. The placeholder is coloured before the FFilling test, so it shows red
// also when the text comes from FillControls.
void TTimeZone_Frame::NameEdited() {
  SetFontRed(ComboBox_name, LowerCase(A(ComboBox_name->currentText())) == kCustomName);
  if (FFilling || FZone == nullptr) return;
  // Visibility is asked relative to this frame, so the answer is right even before the dialog is
  // on screen.
  const std::string text =
      A(ComboBox_name->isVisibleTo(this) ? ComboBox_name->currentText() : Edit_name->text());
  // Emptying the field leaves the last name in place: deleting "AB" letter by letter leaves "A" in
  // the zone and in the title. The name guard still sees the empty text and refuses it.
  if (text.empty()) return;
  FZone->SetDescription(text);
  if (OnNameChanged) OnNameChanged(text);
}

// Takes over name and rule of a zone from the list. FOldName stays, so Save still goes by the name
// the zone was loaded under. A name without a rule changes nothing.
void TTimeZone_Frame::NamePicked(int Index) {
  if (FZone == nullptr || FNames == nullptr || Index < 0) return;
  const std::string name = A(ComboBox_name->itemText(Index));
  const std::string rule = FNames->FindRule(name);
  if (rule.empty()) return;
  FZone->SetDescription(name);
  FZone->SetRule(rule);
  FillControls();
  ShowRule();
}

// ---------------------------------------------------------------------------------------------

TTimezoneForm::TTimezoneForm(QWidget* Parent)
    : QDialog(Parent), FZone(std::make_unique<TPosixTimezoneString>()) {
  // Its title is the zone's name.
  setObjectName(QStringLiteral("TimezoneForm"));
  setWindowTitle(QStringLiteral("Time Zone"));
  auto* layout = new QVBoxLayout(this);
  FFrame = new TTimeZone_Frame(this);
  // The form owns the zone; the frame edits it through a plain pointer.
  FFrame->SetZone(FZone.get());
  FFrame->OnNameChanged = [this](const std::string& Name) { setWindowTitle(AnsiToQString(Name)); };
  layout->addWidget(FFrame);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TTimezoneForm::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TTimezoneForm::reject);
}

TTimezoneForm::~TTimezoneForm() {
  // FZone is destroyed before the base class deletes the child widgets, so the frame would
  // otherwise be left for a moment with a pointer to a freed zone. Its handlers return on null.
  FFrame->SetZone(nullptr);
}

void TTimezoneForm::Load(const std::string& Lines, bool Saved) {
  FFrame->LoadLines(Lines, Saved);
}

void TTimezoneForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored, and must not reset anything in the middle of an edit.
  if (Event->spontaneous()) return;
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) FFrame->FillNames(setup->GetTimeZones());
  setWindowTitle(AnsiToQString(FZone->GetDescription()));
}

void TTimezoneForm::accept() {
  std::vector<std::string> refused;
  FFrame->GetRefusedFields(refused);
  // Declining the question keeps the dialog open with the typed values.
  if (!ConfirmRefusedFields(this, refused)) return;
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) {
    TTimeZoneList& list = setup->GetTimeZones();
    auto items = [&list] {
      std::vector<std::string> lines;
      for (int i = 0; i < list.Count(); ++i) lines.push_back(list.GetZoneItem(i));
      return lines;
    };
    // Save changes the setup's own list right away, so the items are copied before it and compared
    // after. Its result is not needed: a new zone that was not added leaves the items equal.
    const std::vector<std::string> before = items();
    FFrame->Save(list);
    // An OK that changed no zone leaves the configuration unmarked.
    if (items() != before) setup->SetModified(true);
  }
  QDialog::accept();
}

// One editor serves all callers, so Load has to be called before each use. The QPointer turns null
// if the form is deleted, and the next call then makes a new one.
TTimezoneForm* GetTimezoneForm() {
  static QPointer<TTimezoneForm> form;
  if (form.isNull()) {
    form = new TTimezoneForm;
    KeepDialogUntilExit(form);
  }
  return form;
}

// ---------------------------------------------------------------------------------------------

TFrame_TImezoneList::TFrame_TImezoneList(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  AdvStringGrid_TZList = new TQorGrid(this);
  AdvStringGrid_TZList->setObjectName(QStringLiteral("AdvStringGrid_TZList"));
  AdvStringGrid_TZList->SetFixedRows(0);
  AdvStringGrid_TZList->SetFixedCols(0);
  AdvStringGrid_TZList->SetColCount(3);
  AdvStringGrid_TZList->SetDefaultRowHeight(20);
  layout->addWidget(AdvStringGrid_TZList);
  auto* local = new QHBoxLayout;
  local->addWidget(new QLabel(QStringLiteral("Localtime:"), this));
  ComboBox_TZList = new QComboBox(this);
  ComboBox_TZList->setObjectName(QStringLiteral("ComboBox_TZList"));
  local->addWidget(ComboBox_TZList, 1);
  layout->addLayout(local);

  TQorGrid& grid = *AdvStringGrid_TZList;
  // The grid holds no texts of its own; it asks for them from FRows, so a change there needs a
  // repaint. This callback gets column and row, while the colour callback below gets row and
  // column.
  grid.OnGetDisplText = [this](int Col, int Row, std::string& Value) { Value = RowText(Col, Row); };
  grid.OnCanEditCell = [](int, int, bool& CanEdit) { CanEdit = false; };
  grid.OnGetCellColor = [this](int Row, int Col, QColor& Background, QColor&) {
    // Only the rule column is coloured, and the last row is left out because its empty rule is not
    // an error.
    if (Col != 2 || Row >= RowCount() - 1) return;
    Background = TPosixTimezoneString::IsValidRule(RowText(2, Row))
                     ? QApplication::palette().color(QPalette::Base)
                     : cInvalidColor;
  };
  grid.OnDblClickCell = [this](int Row, int) { DblClickRow(Row); };
  grid.View()->installEventFilter(this);
  // FRows ends with an empty row whose Zone is null, shown as "new". The numbering, deleting and
  // adding of rows rely on it being there and being last.
  FRows.emplace_back();
  grid.SetRowCount(1);
}

bool TFrame_TImezoneList::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == AdvStringGrid_TZList->View() && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
    DeleteRow(AdvStringGrid_TZList->SelectionTopRow());
    // The key is consumed even when DeleteRow refuses the row, so the grid does not handle it as
    // well.
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

// Null for a row out of range and for the "new" row.
TPosixTimezoneString* TFrame_TImezoneList::RowZone(int Row) const {
  return Row >= 0 && Row < RowCount() ? FRows[static_cast<size_t>(Row)].Zone : nullptr;
}

std::string TFrame_TImezoneList::RowText(int Col, int Row) const {
  if (Row < 0 || Row >= RowCount()) return {};
  const TRow& row = FRows[static_cast<size_t>(Row)];
  switch (Col) {
    case 0:
      // With three zones there are four rows: "1.", "2.", "3." and "new".
      return Row == RowCount() - 1 ? "new" : std::to_string(Row + 1) + ".";
    case 1:
      return row.Description;
    case 2:
      return row.Rule;
    default:
      return {};
  }
}

// The rows point to the zones inside List, so it must outlive them and they must be loaded again
// after its zones are replaced.
void TFrame_TImezoneList::Load(TTimeZoneList& List) {
  FList = &List;
  FRows.clear();
  for (int i = 0; i < List.Count(); ++i) {
    TPosixTimezoneString* zone = List.GetZone(i);
    FRows.push_back(TRow{zone->GetDescription(), zone->GetRule(), zone});
  }
  FRows.emplace_back();
  AdvStringGrid_TZList->SetRowCount(RowCount());
  Refresh();
}

// Reads names and rules from the zones again, since the editor may have changed them, and rebuilds
// the "Localtime:" choice from the rows. Zones whose row was deleted can therefore no longer be
// chosen.
void TFrame_TImezoneList::Refresh() {
  TQorGrid& grid = *AdvStringGrid_TZList;
  // Every row up to a screen's share; a longer list scrolls inside the grid.
  grid.setFixedHeight(std::min(RowCount(), kMaxShownRows) * grid.DefaultRowHeight() + 3);
  const QSignalBlocker block(ComboBox_TZList);
  ComboBox_TZList->clear();
  for (TRow& row : FRows) {
    if (row.Zone == nullptr) continue;
    row.Description = row.Zone->GetDescription();
    row.Rule = row.Zone->GetRule();
    // The item carries the zone's address as a number, which ChosenZone turns back into the
    // pointer.
    ComboBox_TZList->addItem(AnsiToQString(row.Description),
                             QVariant::fromValue(reinterpret_cast<quintptr>(row.Zone)));
  }
  const TPosixTimezoneString* local = FList != nullptr ? FList->GetLocalZone() : nullptr;
  ComboBox_TZList->setCurrentIndex(
      local != nullptr
          ? ComboBox_TZList->findText(AnsiToQString(local->GetDescription()), Qt::MatchExactly)
          : -1);
  grid.RepaintAll();
  grid.AutoSizeColumns(4);
  // As wide as its columns (and a scroll bar): the rule is never cut.
  int width = 2 * grid.View()->frameWidth() + 2 +
              grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
  // Must follow AutoSizeColumns, which sets the widths added up here.
  for (int col = 0; col < grid.ColCount(); ++col) width += grid.ColWidth(col);
  grid.setMinimumWidth(width);
}

void TFrame_TImezoneList::DblClickRow(int Row) {
  if (FList == nullptr || Row < 0 || Row >= RowCount()) return;
  TPosixTimezoneString* zone = RowZone(Row);
  TTimezoneForm* editor = GetTimezoneForm();
  // A double click on "new" below three zones is on row index 3, so the editor starts with the
  // name "TZ3" and the rule "UTC", marked as not saved.
  editor->Load(zone != nullptr ? zone->GetLines() : fmt::format("TZ{}\r\nUTC", Row),
               zone != nullptr);
  const int before = FList->Count();
  const bool ok = editor->exec() == QDialog::Accepted;
  // Only a zone the editor appended belongs to the new row: one it updated has a row already.
  if (ok && zone == nullptr && FList->Count() > before) {
    TPosixTimezoneString* added = FList->GetZone(FList->Count() - 1);
    // The "new" row becomes the row of the added zone, and a fresh empty row is put after it.
    FRows[static_cast<size_t>(Row)] = TRow{added->GetDescription(), added->GetRule(), added};
    FRows.emplace_back();
    AdvStringGrid_TZList->SetRowCount(RowCount());
  }
  Refresh();
}

// Removes only the row; the zone stays in the list until Apply. The zone that is local in the list
// cannot be deleted, whatever "Localtime:" shows at that moment.
void TFrame_TImezoneList::DeleteRow(int Row) {
  TPosixTimezoneString* zone = RowZone(Row);
  if (zone == nullptr || Row >= RowCount() - 1) return;
  const TPosixTimezoneString* local = FList != nullptr ? FList->GetLocalZone() : nullptr;
  if (local != nullptr && FRows[static_cast<size_t>(Row)].Description == local->GetDescription())
    return;
  FRows.erase(FRows.begin() + Row);
  AdvStringGrid_TZList->SetRowCount(RowCount());
  Refresh();
}

TPosixTimezoneString* TFrame_TImezoneList::ChosenZone() const {
  if (ComboBox_TZList->currentIndex() < 0) return nullptr;
  return reinterpret_cast<TPosixTimezoneString*>(ComboBox_TZList->currentData().value<quintptr>());
}

// Describes rows and chosen zone as text, so that two moments can be compared without keeping
// copies of the zones.
std::vector<std::string> TFrame_TImezoneList::State() const {
  std::vector<std::string> state;
  for (const TRow& row : FRows) state.push_back(row.Description + "##" + row.Rule);
  state.push_back("local " + QStringToAnsi(ComboBox_TZList->currentText()));
  return state;
}

// Carries the rows over to the list. A refused choice leaves the local zone as it is, but the
// deletions are still done.
void TFrame_TImezoneList::Apply(TTimeZoneList& List) {
  TPosixTimezoneString* chosen = ChosenZone();
  if (!WhyLocalZoneRefused(List, chosen).empty()) chosen = nullptr;
  // Runs from the end, because a deletion moves the later zones down: after deleting 2 the next
  // index, 1, is still the right one. A zone stays if some row has its name.
  for (int i = List.Count() - 1; i >= 0; --i) {
    const std::string& description = List.GetZone(i)->GetDescription();
    bool named = false;
    for (const TRow& row : FRows) named = named || SameText(row.Description, description);
    if (!named) List.Delete(i);
  }
  // The chosen zone was not deleted above, as the choices are built from the rows.
  if (chosen != nullptr) List.SetLocalZone(chosen);
}

// ---------------------------------------------------------------------------------------------

TForm_TZList::TForm_TZList(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Time Zones"));
  auto* layout = new QVBoxLayout(this);
  FFrame = new TFrame_TImezoneList(this);
  layout->addWidget(FFrame);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TForm_TZList::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TForm_TZList::reject);
}

// Copies the zones instead of pointing to them, because the zone editor changes the live list. The
// modified flag is kept too, since the editor may set it.
void TZoneListState::Take(TKXSetupData& Setup) {
  FZones = std::make_unique<TTimeZoneList>();
  FZones->Assign(Setup.GetTimeZones());
  FModified = Setup.IsModified();
}

void TZoneListState::Restore(TKXSetupData& Setup) const {
  // Without an earlier Take there is nothing to put back.
  if (FZones == nullptr) return;
  Setup.GetTimeZones().Assign(*FZones);
  // The flag goes back in both directions, so a configuration that was unmodified when the dialog
  // opened is unmodified again after Cancel.
  if (FModified) {
    Setup.SetModified(true);
  } else {
    Setup.ClearModified();
  }
}

void TForm_TZList::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  if (Event->spontaneous()) return;
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) {
    // The copy is taken before anything can be edited; the rows are loaded from the live list, not
    // from the copy.
    FShown.Take(*setup);
    FFrame->Load(setup->GetTimeZones());
  }
  FitDialogToScreen(this);
  // Taken last, when the rows and the choice are filled; accept compares against it.
  FLoaded = State();
}

// Joins what the frame shows with what the list holds: a deleted row or a new choice shows in the
// frame alone until Apply, while an edited zone is in the list already.
std::vector<std::string> TForm_TZList::State() const {
  std::vector<std::string> state = FFrame->State();
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) {
    const TTimeZoneList& list = setup->GetTimeZones();
    for (int i = 0; i < list.Count(); ++i) state.push_back(list.GetZoneItem(i));
    state.push_back(list.GetLocalItem());
  }
  return state;
}

// Also runs for Escape. It undoes every zone the editor has saved since the dialog was shown.
void TForm_TZList::reject() {
  if (TKXSetupData* setup = GetCurrentSetupData_UI()) FShown.Restore(*setup);
  QDialog::reject();
}

void TForm_TZList::accept() {
  TKXSetupData* setup = GetCurrentSetupData_UI();
  TLinuxConf* linuxConf = GetCurrentLinuxConf_UI();
  // Without a setup or a Linux configuration there is nothing to apply to, so OK just closes.
  if (setup == nullptr || linuxConf == nullptr) {
    QDialog::accept();
    return;
  }
  TTimeZoneList& list = setup->GetTimeZones();
  // Asked before Apply, which would pass over a refused zone without a word.
  const std::string refused = WhyLocalZoneRefused(list, FFrame->ChosenZone());
  if (!ConfirmRefusedFields(
          this, refused.empty() ? std::vector<std::string>() : std::vector<std::string>{refused}))
    return;
  // Nothing changed: /etc/TZ stays as it was read.
  if (State() == FLoaded) {
    QDialog::accept();
    return;
  }
  TLinuxConfFile* tz = linuxConf->GetTZFile();
  // Includes the text of the TZ file, because writing it can change the configuration even when
  // the zones and the local zone stay the same.
  auto state = [&list, tz] {
    std::vector<std::string> items{list.GetLocalItem(), tz->GetText()};
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.GetZoneItem(i));
    return items;
  };
  // Covers only the steps from here on; the editor has marked its own changes already.
  const std::vector<std::string> before = state();
  FFrame->Apply(list);
  WriteLocalZoneFile(list, *linuxConf);
  // Comes after the file is written, so that the view shows its new text.
  if (TLinuxConfFrame* frame = GetLinuxConfFrame_UI()) frame->RefreshView();
  // Deleted zones or a new local zone would otherwise be lost on close without a question.
  if (state() != before) setup->SetModified(true);
  QDialog::accept();
}

}  // namespace qor
