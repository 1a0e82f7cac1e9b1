/*
 * Guards dialog fields by keeping, for each one, a way to read its shown text, a check and the
 * text the item held when loaded. Fields are added first, then Loaded or LoadedAsRead takes the
 * snapshot, and from then on a change in a field marks it again. Marking, reporting and choosing
 * the text to save all rest on WhyOf, so what the user sees marked and what is saved follow the
 * same judgement. The functions at the end are the shared checks and the question asked before
 * saving without the refused values.
 */
#include "editor/dialogs/field_guard.h"

#include <QComboBox>
#include <QLineEdit>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "editor/helpers/interposers.h"
#include "editor/helpers/qt_services.h"
#include "editor/helpers/typed_spin_box.h"
#include "foundation/ui_services.h"
#include "foundation/validators.h"

namespace qor {

namespace {

// A question wider than the screen is placed by the window manager at its corner, its title bar
// above the screen: a long text is shown by its start and its length.
constexpr size_t kShownTypedMax = 60;

// A text of exactly 60 bytes is still shown whole; one of 75 becomes its first 60, dots and "(75
// characters)".
std::string ShownTyped(const std::string& Typed) {
  if (Typed.size() <= kShownTypedMax) return fmt::format("\"{}\"", Typed);
  return fmt::format("\"{}...\" ({} characters)", Typed.substr(0, kShownTypedMax), Typed.size());
}

std::string ShownLoaded(const std::string& Loaded) {
  if (Loaded.size() <= kShownTypedMax) return Loaded;
  return fmt::format("{}... ({} characters)", Loaded.substr(0, kShownTypedMax), Loaded.size());
}

}  // namespace

// The reader holds the bare widget pointer, so the widget must exist whenever the guard is asked
// about its fields.
void TFieldGuard::Add(QLineEdit* Edit, std::string Name, TCheck Check, bool Secret) {
  FFields.push_back({Edit, [Edit] { return Edit->text(); }, std::move(Name), std::move(Check),
                     Secret, std::string(), std::string()});
  Connect(FFields.back());
}

void TFieldGuard::Add(QComboBox* Combo, std::string Name, TCheck Check) {
  FFields.push_back({Combo, [Combo] { return Combo->currentText(); }, std::move(Name),
                     std::move(Check), false, std::string(), std::string()});
  Connect(FFields.back());
}

// The box's limits are read at each check, not here, so a range changed after Add counts at once.
// Call Mark then, as no text change triggers the marking.
void TFieldGuard::Add(TTypedSpinBox* Box, std::string Name) {
  FFields.push_back({Box, [Box] { return Box->Typed(); }, std::move(Name),
                     [Box](const std::string& Text) {
                       return checks::WholeNumber(Box->minimum(), Box->maximum())(Text);
                     },
                     false, std::string(), std::string()});
  Connect(FFields.back());
}

// Takes the field just appended: the index below is that of the last entry, so call it straight
// after the push_back.
void TFieldGuard::Connect(TField& Field) {
  // Tests find every guarded field by it.
  Field.Widget->setProperty(kFieldNameProperty, AnsiToQString(Field.Name));
  // The slot keeps an index because a later Add may move the vector's elements, which would leave
  // a captured reference dangling.
  const size_t index = FFields.size() - 1;
  auto mark = [this, index] { MarkField(FFields[index]); };
  if (auto* edit = qobject_cast<QLineEdit*>(Field.Widget)) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, mark);
  } else if (auto* combo = qobject_cast<QComboBox*>(Field.Widget)) {
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, mark);
  } else if (auto* box = dynamic_cast<TTypedSpinBox*>(Field.Widget)) {
    // Listens to the box's inner edit, so half-typed text that is not yet a value is judged too.
    QObject::connect(box->Edit(), &QLineEdit::textChanged, box, mark);
  }
}

// With Saved false the texts are still remembered, but WhyOf no longer excuses them: a new item's
// untouched defaults must pass their checks.
void TFieldGuard::Loaded(bool Saved) {
  FSaved = Saved;
  for (TField& field : FFields) {
    field.Loaded = QStringToAnsi(field.Typed());
    field.AsRead.clear();
  }
  Mark();
}

// The reason has to be worked out now and stored, because WhyOf takes an unchanged loaded text
// without asking its check.
void TFieldGuard::LoadedAsRead(const TReadCheck& ReadCheck) {
  FSaved = true;
  for (TField& field : FFields) {
    field.Loaded = QStringToAnsi(field.Typed());
    if (ReadCheck) {
      field.AsRead = ReadCheck(field.Widget, field.Loaded);
    } else {
      field.AsRead = field.Check ? field.Check(field.Loaded) : std::string();
    }
  }
  Mark();
}

// Compares texts instead of tracking edits, so typing the read value back brings its mark back.
bool TFieldGuard::ShowsAsRead(const TField& Field) const {
  return !Field.AsRead.empty() && QStringToAnsi(Field.Typed()) == Field.Loaded;
}

void TFieldGuard::Mark() const {
  for (const TField& field : FFields) MarkField(field);
}

// An unchanged value that was read and failed its check is marked here although WhyOf accepts it;
// marked does not always mean refused.
void TFieldGuard::MarkField(const TField& Field) const {
  TFrame::SetControlValid(Field.Widget, WhyOf(Field).empty() && !ShowsAsRead(Field));
}

const TFieldGuard::TField* TFieldGuard::Find(const QWidget* Field) const {
  for (const TField& field : FFields) {
    if (field.Widget == Field) return &field;
  }
  return nullptr;
}

// The code page is asked about the Unicode text before conversion, since the converted text has
// already lost what does not fit. Next comes the exception for unchanged loaded text, and only
// then the field's own check; a field without a check takes the rest.
std::string TFieldGuard::WhyOf(const TField& Field) const {
  const QString shown = Field.Typed();
  // Never stored as "?": the texts are kept in a code page that lacks the characters.
  if (std::string why = CodePageRefusal(shown); !why.empty()) return why;
  const std::string typed = QStringToAnsi(shown);
  // What the item held is taken as it is until the user changes it.
  if (FSaved && typed == Field.Loaded) return {};
  return Field.Check ? Field.Check(typed) : std::string();
}

std::string TFieldGuard::Why(const QWidget* Field) const {
  const TField* field = Find(Field);
  return field != nullptr ? WhyOf(*field) : std::string();
}

bool TFieldGuard::AnyRefused() const {
  return std::any_of(FFields.begin(), FFields.end(),
                     [this](const TField& Field) { return !WhyOf(Field).empty(); });
}

// A widget that was never added gives an empty text, the same as an accepted empty field.
std::string TFieldGuard::Text(const QWidget* Field) const {
  const TField* field = Find(Field);
  if (field == nullptr) return {};
  return WhyOf(*field).empty() ? QStringToAnsi(field->Typed()) : field->Loaded;
}

// With item "SIM 1", noun "SIM" and a field "timeout" loaded as 30, typing 99 against 1..60 gives:
// SIM 1: timeout "99" is no whole number in 1..60; the SIM keeps 30.
void TFieldGuard::Report(std::string_view Item, std::string_view Noun,
                         std::vector<std::string>& Lines) const {
  const std::string owner = Noun.empty() ? std::string(Item) : fmt::format("the {}", Noun);
  for (const TField& field : FFields) {
    const std::string why = WhyOf(field);
    if (why.empty()) continue;
    const std::string typed =
        field.Secret ? std::string() : fmt::format(" {}", ShownTyped(QStringToAnsi(field.Typed())));
    std::string kept;
    // Tested first because a new item has nothing saved to keep, whatever its fields were loaded
    // with.
    if (!FSaved) {
      kept = fmt::format("the new {} is not added", Noun.empty() ? Item : Noun);
    } else if (field.Secret) {
      // Only the name is given, so a stored secret stays out of the message as the typed one does.
      kept = fmt::format("{} keeps its {}", owner, field.Name);
    } else if (field.Loaded.empty()) {
      kept = fmt::format("{} keeps no {}", owner, field.Name);
    } else {
      kept = fmt::format("{} keeps {}", owner, ShownLoaded(field.Loaded));
    }
    Lines.push_back(fmt::format("{}: {}{} {}; {}", Item, field.Name, typed, why, kept));
  }
}

void TFieldGuard::ReportAsRead(std::string_view Item, std::vector<std::string>& Lines) const {
  for (const TField& field : FFields) {
    if (!ShowsAsRead(field)) continue;
    const std::string value = field.Secret ? std::string() : fmt::format(" \"{}\"", field.Loaded);
    Lines.push_back(fmt::format("{}: {}{} as read {}", Item, field.Name, value, field.AsRead));
  }
}

namespace checks {

std::string Address(const std::string& Text) {
  return IsValidIPv4(Text) ? std::string() : "is no IPv4 address";
}

TFieldCheck WholeNumber(long long Min, long long Max) {
  return [Min, Max](const std::string& Text) -> std::string {
    long long value = 0;
    const char* begin = Text.data();
    const char* end = begin + Text.size();
    // from_chars accepts a minus but no plus, so one leading plus is skipped here; a lone "+"
    // leaves nothing to read and is refused.
    if (begin != end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // Stopping short of the end refuses "5 " and "5x", and the error code catches numbers too
    // large for long long before the range is compared.
    if (begin == end || ec != std::errc() || ptr != end || value < Min || value > Max)
      return fmt::format("is no whole number in {}..{}", Min, Max);
    return {};
  };
}

std::string Required(const std::string& Text) {
  return Text.find_first_not_of(" \t") == std::string::npos ? "is empty" : std::string();
}

}  // namespace checks

// True means go on saving; any answer but Yes stops it.
bool ConfirmRefusedFields(QWidget* Owner, const std::vector<std::string>& Lines) {
  if (Lines.empty()) return true;
  std::string text = "These values are invalid and are not saved:\n";
  for (const std::string& line : Lines) text += line + "\n";
  text += "Save the other changes?";
  const std::string caption = Owner != nullptr ? QStringToAnsi(Owner->windowTitle()) : "";
  return ShowMessageBox(Owner, text, caption, mb::MB_YESNO | mb::MB_ICONQUESTION) == mb::IDYES;
}

}  // namespace qor
