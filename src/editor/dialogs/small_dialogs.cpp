/*
 * Builds the shell's small windows in code and turns the two host-key questions into modal message
 * boxes. The settings inspector refills its tree from three ini sections on each show, writes
 * every accepted edit straight into the settings object, and saves the ini when the dialog
 * finishes, whatever ended it. The hints, reset and about windows are plain forms; the caller of
 * the reset form reads its choice back as a number after the dialog ends. The getters keep the
 * inspector, hints and about windows in guarded pointers, so a window destroyed with its parent is
 * made anew on the next request. All of it works on widgets and so belongs on the GUI thread.
 */
#include "editor/dialogs/small_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string_view>
#include <type_traits>
#include <variant>

#include "editor/helpers/qt_services.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

// A QPointer turns null when its widget is destroyed, for example together with its parent, so the
// getters can tell a window that is gone from one that is merely hidden.
QPointer<TForm_PropView> gPropViewForm;
QPointer<ThelpForm> gHelpForm;
QPointer<TAboutBox> gAboutBox;

// The inspector's rows: which section and key a value row stands for.
constexpr int kKeyRole = Qt::UserRole;
// A row's key is section * 1000 + index, so a section may hold at most 1000 keys; one more would
// be taken for the first key of the next section.
constexpr int kKeysPerSection = 1000;

// Only the value column is edited in place.
class TValueColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The edit flag holds for a whole row, so a double click on the name column asks for an editor
  // too; returning null leaves the name as it is.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                        const QModelIndex& Index) const override {
    if (Index.column() != 1) return nullptr;
    return QStyledItemDelegate::createEditor(Parent, Option, Index);
  }
};

// The order gives the section number stored in the row keys. FormShow and ValueChanged must both
// go through here, or an edit would land in another section. The pointers lead into Settings, so
// writes through them change it directly.
std::array<TDravikIni*, 3> Sections(TSettings& Settings) {
  return {&Settings.Communication, &Settings.Options, &Settings.Internal};
}

// The text a row shows for the setting as it stands; ValueChanged uses it again to show what
// became of an edit.
QString KeyText(const TDravikIni::Field& Target) {
  return std::visit(
      [](auto* field) -> QString {
        using T = std::remove_pointer_t<decltype(field)>;
        // Each branch is compiled only for its own type, and the last takes whatever type the
        // first three do not name. A new kind of field would land there and has to convert from
        // and to a string.
        if constexpr (std::is_same_v<T, bool>) {
          return AnsiToQString(TDravikIni::SaveBoolean(*field));
        } else if constexpr (std::is_same_v<T, char>) {
          // A single char has no terminating zero, so its length of one is given explicitly.
          return AnsiToQString(std::string_view(field, 1));
        } else if constexpr (std::is_same_v<T, int32_t>) {
          return QString::number(*field);
        } else {
          return AnsiToQString(*field);
        }
      },
      Target);
}

// The memo's text and its size are both taken from this list, so a line added here also makes the
// window larger.
const QStringList& HintLines() {
  static const QStringList lines = {
      QStringLiteral("Tips:"),
      QString(),
      QStringLiteral("Copying and Pasting is achieved through Ctrl and Shift Keys."),
      QStringLiteral("Shift + Left Click on a Object's value will copy it and Ctrl + Left Click"),
      QStringLiteral("will Paste it to another Object. Copying and Pasting is allowed only on"),
      QStringLiteral("indentical parameters, for example Copying some Object's SubTypeUp"),
      QStringLiteral("to another Object's SubTypeUp will succeed, but Copying some"),
      QStringLiteral("Object's SubTypeUp to another Object's SubTypeDown will fail."),
      QString(),
      QStringLiteral("The small red triangle on some cells means there is a hint there, if you"),
      QStringLiteral("pause your mouse cursor on it for few seconds, the hint is displayed."),
  };
  return lines;
}

// A blank between two pieces where the first does not end with a line break.
std::string JoinWithBlanks(std::initializer_list<std::string_view> Pieces) {
  std::string text;
  for (std::string_view piece : Pieces) {
    // "a", "b\r\n" and "c" become "a b\r\nc": the line break already parts the last two, and no
    // blank goes before the first piece.
    if (!text.empty() && text.back() != '\n') text += ' ';
    text += piece;
  }
  return text;
}

// Blocks in the box's own event loop until it is answered, then returns "y", "n" or an empty
// string. The box belongs to the window active at that moment, if there is one.
std::string AskHostKeyBox(const std::string& Text) {
  QString text = AnsiToQString(Text);
  // The question texts come with CR LF; the label of a Qt box breaks lines at the LF alone.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), text,
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  QApplication::activeWindow());
  // By default the box guesses whether a text is rich text; as plain text, the fingerprint and the
  // rest appear character for character.
  box.setTextFormat(Qt::PlainText);
  // Enter alone trusts no key.
  box.setDefaultButton(QMessageBox::Cancel);
  // The window's close button counts as the escape button as well, so closing the box ends in the
  // default branch below with an empty answer.
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return "y";
    case QMessageBox::No:
      return "n";
    default:
      return {};
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings inspector

TForm_PropView::TForm_PropView(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("Form_PropView"));
  setWindowTitle(QStringLiteral("Form_PropView"));
  auto* layout = new QVBoxLayout(this);
  JvInspector1 = new QTreeWidget(this);
  JvInspector1->setObjectName(QStringLiteral("JvInspector1"));
  JvInspector1->setColumnCount(2);
  JvInspector1->setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
  // The tree does not take ownership of a delegate, so the tree is made its parent to delete it.
  JvInspector1->setItemDelegate(new TValueColumnDelegate(JvInspector1));
  JvInspector1->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed);
  JvInspector1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  layout->addWidget(JvInspector1);
  // The signal comes for changes made by code as well as by the user; FFilling tells the two
  // apart.
  connect(JvInspector1, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { ValueChanged(item, column); });
  // Closing, Escape and a programmatic done() all end here.
  connect(this, &QDialog::finished, this, [this](int) { FormClose(); });
}

// Looked up at each use and not kept, so a call of SetSettings counts from the next show, edit or
// save on.
TSettings& TForm_PropView::Settings() {
  return FSettings != nullptr ? *FSettings : AppSettings();
}

// The tree is filled before the base class handles the event, so the window appears with the
// current values.
void TForm_PropView::showEvent(QShowEvent* Event) {
  FormShow();
  QDialog::showEvent(Event);
}

void TForm_PropView::FormShow() {
  // The items already hang in the tree while they are being set up, so each setText and
  // setCheckState below raises itemChanged. Without the flag, ValueChanged would treat the
  // half-built rows as edits.
  FFilling = true;
  JvInspector1->clear();
  const auto sections = Sections(Settings());
  for (std::size_t s = 0; s < sections.size(); ++s) {
    auto* category = new QTreeWidgetItem(JvInspector1, {AnsiToQString(sections[s]->SectionName())});
    // A section row can be neither selected nor edited, and it gets no key, by which ValueChanged
    // knows to leave it alone.
    category->setFlags(Qt::ItemIsEnabled);
    QFont bold = category->font(0);
    bold.setBold(true);
    category->setFont(0, bold);
    const auto& keys = sections[s]->Keys();
    for (std::size_t k = 0; k < keys.size(); ++k) {
      auto* row = new QTreeWidgetItem(category, {AnsiToQString(keys[k].Name)});
      // Key 7 of section 1 is stored as 1007.
      row->setData(0, kKeyRole, static_cast<int>(s) * kKeysPerSection + static_cast<int>(k));
      if (std::holds_alternative<bool*>(keys[k].Target)) {
        // A bool row gets a check box and no edit flag: the word beside the box only spells out
        // the state and cannot be typed over.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(1, *std::get<bool*>(keys[k].Target) ? Qt::Checked : Qt::Unchecked);
      } else {
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
      }
      row->setText(1, KeyText(keys[k].Target));
    }
    category->setExpanded(true);
  }
  FFilling = false;
}

// Decodes the row's key, converts the entry to the type of the setting and writes it there at
// once. The ini is not touched until FormClose, so an edit is in force before it is saved.
void TForm_PropView::ValueChanged(QTreeWidgetItem* Item, int Column) {
  if (FFilling || Column != 1) return;
  const QVariant key = Item->data(0, kKeyRole);
  if (!key.isValid()) return;
  const int code = key.toInt();
  const auto sections = Sections(Settings());
  const auto s = static_cast<std::size_t>(code / kKeysPerSection);
  const auto k = static_cast<std::size_t>(code % kKeysPerSection);
  // 1007 gives section 1 and key 7. Both are checked against the current lists before they are
  // used as indexes.
  if (s >= sections.size() || k >= sections[s]->Keys().size()) return;
  const TDravikIni::Field& target = sections[s]->Keys()[k].Target;
  // Trimmed for characters and numbers only; the string branch reads the item's text again, so
  // blanks at either end of a string are kept.
  const QString text = Item->text(1).trimmed();
  std::visit(
      [&](auto* field) {
        using T = std::remove_pointer_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
          *field = Item->checkState(1) == Qt::Checked;
        } else if constexpr (std::is_same_v<T, char>) {
          // Only the first byte counts: "abc" stores 'a'. An entry that is empty or all blanks
          // leaves the old character.
          const std::string value = QStringToAnsi(text);
          if (!value.empty()) *field = value.front();
        } else if constexpr (std::is_same_v<T, int32_t>) {
          bool ok = false;
          // toInt refuses "12x", an empty text and numbers outside the range of int; the setting
          // then keeps its value.
          const int value = text.toInt(&ok);
          if (ok) *field = value;
        } else {
          *field = QStringToAnsi(Item->text(1));
        }
      },
      target);
  // What was not taken shows the value kept.
  FFilling = true;
  // After "12x" typed over 9600 the row shows 9600 again, and a bool row gets the word for its new
  // state. This setText raises itemChanged once more, which the flag keeps from running this
  // method again.
  Item->setText(1, KeyText(target));
  FFilling = false;
}

// Saves after every close, changed or not, and Escape does not undo edits, as they are already in
// the settings. If saving fails, they stay in memory. The message goes to the parent because the
// dialog is already hidden when finished is emitted.
void TForm_PropView::FormClose() {
  std::string error;
  if (!Settings().SaveIni(&error)) {
    ShowMessageBox(parentWidget(), "The settings were not saved: " + error, "Settings",
                   mb::MB_OK | mb::MB_ICONWARNING);
  }
}

// ---------------------------------------------------------------------------------------------
// General hints

ThelpForm::ThelpForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("helpForm"));
  setWindowTitle(QStringLiteral("General Hints"));
  auto* layout = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  // Without wrapping, each hint stays one row, which the size computed below relies on.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setPlainText(HintLines().join(QLatin1Char('\n')));
  // Room for every line, measured in the memo's own font.
  const QFontMetrics metrics(Memo1->font());
  // The widest hint decides the width.
  int width = 0;
  for (const QString& line : HintLines()) width = std::max(width, metrics.horizontalAdvance(line));
  // The memo's frame and the document's margin each take their room on both sides, hence twice.
  const int frame =
      2 * Memo1->frameWidth() + 2 * static_cast<int>(Memo1->document()->documentMargin());
  // One average character and one extra row are slack: the eleven hint lines get the height of
  // twelve.
  Memo1->setMinimumSize(width + frame + metrics.averageCharWidth(),
                        metrics.lineSpacing() * static_cast<int>(HintLines().size() + 1) + frame);
  layout->addWidget(Memo1);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// ---------------------------------------------------------------------------------------------
// Send reset

TresetForm::TresetForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("resetForm"));
  setWindowTitle(QStringLiteral("Send Reset"));
  auto* layout = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(QStringLiteral("Reset Code and meaning"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* grid = new QGridLayout(GroupBox1);
  Label_Controller = new QLabel(QStringLiteral("Controller:"), GroupBox1);
  MaskEdit1 = new QLineEdit(GroupBox1);
  MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
  // The validator holds back anything but digits as the user types. It sets no upper limit;
  // MaskEdit1Change does that.
  MaskEdit1->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), MaskEdit1));
  Label_Controller->setBuddy(MaskEdit1);
  grid->addWidget(Label_Controller, 0, 0);
  grid->addWidget(MaskEdit1, 0, 1);
  auto* codeLabel = new QLabel(QStringLiteral("Code:"), GroupBox1);
  ComboBoxCode = new QComboBox(GroupBox1);
  ComboBoxCode->setObjectName(QStringLiteral("ComboBoxCode"));
  // The order matters: Code() is computed from the position, so an item put in between would
  // change the code of those after it.
  ComboBoxCode->addItems({QStringLiteral("1 - Reset"), QStringLiteral("2 - Reset + Clear Buffers"),
                          QStringLiteral("3 - Reset + Clear Setup")});
  codeLabel->setBuddy(ComboBoxCode);
  grid->addWidget(codeLabel, 1, 0);
  grid->addWidget(ComboBoxCode, 1, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(GroupBox1);
  // The controller number is not asked for.
  Label_Controller->hide();
  // The field still exists though hidden: it starts empty, and ControllerText returns an empty
  // text until something fills it.
  MaskEdit1->hide();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button_OK = new QPushButton(QStringLiteral("OK"), this);
  Button_OK->setObjectName(QStringLiteral("Button_OK"));
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  // textChanged also follows a setText from code, so the limit holds for a number set by the
  // program too.
  connect(MaskEdit1, &QLineEdit::textChanged, this,
          [this](const QString& text) { MaskEdit1Change(text); });
}

// "2 - Reset + Clear Buffers" stands at index 1 and gives 2; the digit in the caption is not read.
int TresetForm::Code() const {
  return ComboBoxCode->currentIndex() + 1;
}

// The form may be shown repeatedly; each time it starts at "1 - Reset", so an earlier choice to
// clear something is not carried over.
void TresetForm::showEvent(QShowEvent* Event) {
  ComboBoxCode->setCurrentIndex(0);
  QDialog::showEvent(Event);
}

std::string TresetForm::ControllerText() const {
  return MaskEdit1->text().trimmed().toStdString();
}

// "300" becomes "255", while "255" and "007" stay as typed. The setText below calls this method
// again through textChanged; that second run finds 255 and changes nothing. An empty field is let
// through so that the user can clear it.
void TresetForm::MaskEdit1Change(const QString& Text) {
  if (Text.isEmpty()) return;
  bool ok = false;
  const qulonglong value = Text.toULongLong(&ok);
  // Too many digits for any number is above 255 too.
  if (!ok || value >= 256) MaskEdit1->setText(QStringLiteral("255"));
}

// ---------------------------------------------------------------------------------------------
// About box

TAboutBox::TAboutBox(const std::string& VersionText, QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  // An application without a window icon gets the style's computer picture, so the label is not
  // left blank.
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  // Twice the style's large icon: 32 pixels there make 64 here.
  const int side = style()->pixelMetric(QStyle::PM_LargeIconSize) * 2;
  ProgramIcon->setPixmap(icon.pixmap(side, side));
  top->addWidget(ProgramIcon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  ProductName = new QLabel(QStringLiteral("qor"), this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont big = ProductName->font();
  big.setBold(true);
  // A font set in pixels reports a point size of -1; it is then only made bold. A 10 point font
  // becomes 15 point.
  if (big.pointSizeF() > 0) big.setPointSizeF(big.pointSizeF() * 1.5);
  ProductName->setFont(big);
  Version = new QLabel(AnsiToQString(VersionText), this);
  Version->setObjectName(QStringLiteral("Version"));
  Copyright = new QLabel(QStringLiteral("Written by the qor developers"), this);
  Copyright->setObjectName(QStringLiteral("Copyright"));
  Comments = new QLabel(QStringLiteral("For Configuring KX/QJ/RTU Devices Only"), this);
  Comments->setObjectName(QStringLiteral("Comments"));
  for (QLabel* label : {ProductName, Version, Copyright, Comments}) texts->addWidget(label);
  top->addLayout(texts, 1);
  layout->addLayout(top);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  buttons->addWidget(OKButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// ---------------------------------------------------------------------------------------------
// Getters

TForm_PropView* GetPropViewForm(QWidget* Parent) {
  // Parent counts only in the call that makes the window; later calls return the same one under
  // its first parent.
  if (gPropViewForm.isNull()) gPropViewForm = new TForm_PropView(Parent);
  return gPropViewForm.data();
}

ThelpForm* GetHelpForm(QWidget* Parent) {
  if (gHelpForm.isNull()) gHelpForm = new ThelpForm(Parent);
  return gHelpForm.data();
}

TAboutBox* GetAboutBox(QWidget* Parent) {
  // The version text is copied into the label here, so a later change of ProgramVersion shows only
  // in a newly made box.
  if (gAboutBox.isNull()) gAboutBox = new TAboutBox(AppSettings().ProgramVersion, Parent);
  return gAboutBox.data();
}

// ---------------------------------------------------------------------------------------------
// Host-key questions

std::string StoreHostKeyText(const std::string& Fingerprint) {
  // Pieces that end in a line break start the next one flush left; the others are joined by a
  // blank, so "key to" and "PuTTY's cache" need none of their own.
  return JoinWithBlanks({
      "The server's host key is not cached in the registry.\r\nYou have no guarantee that the "
      "server isthe computer you think it is.\r\nThe server's rsa2 key fingerprint is: ",
      Fingerprint,
      "\r\n",
      "[Yes] If you trust this host and to add the key to",
      "PuTTY's cache and carry on connecting.\r\n",
      "[No] If you want to carry on connecting just once, without",
      "adding the key to the cache.\r\n",
      "[Cancel] If you do not trust this host",
      "and to abandon the connection.",
  });
}

// Joined as it stands, without JoinWithBlanks, so each literal has to bring its own blanks and
// line breaks.
std::string UpdateHostKeyText(const std::string& Fingerprint) {
  return "WARNING - POTENTIAL SECURITY BREACH! \r\nThe server's host key does not match the one "
         "PuTTY has cached in the registry. This means that either the server administrator has "
         "changed the host key, or you have actually connected to another computer pretending "
         "to be the server. \r\nThe new rsa2 key fingerprint is: " +
         Fingerprint +
         "\r\n"
         "If you were expecting this change and trust the new key, \r\n"
         "[Yes] update PuTTY's cache and continue connecting. \r\n"
         "[No] if you want to carry on connecting but without updating "
         "the cache. \r\n"
         "[Cancel] if you want to abandon the connection completely. "
         " Cancel is the ONLY guaranteed safe choice.";
}

std::string TQtHostKeyQuestions::AskStoreHostKey(const std::string& Fingerprint) {
  return AskHostKeyBox(StoreHostKeyText(Fingerprint));
}

std::string TQtHostKeyQuestions::AskUpdateHostKey(const std::string& Fingerprint) {
  return AskHostKeyBox(UpdateHostKeyText(Fingerprint));
}

}  // namespace qor
