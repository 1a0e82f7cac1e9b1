/*
 * Edits a formula's text and shows which object each "@number" in it refers to. SetFormula is the
 * centre: it lists the configuration's objects by address, finds the references, compiles the
 * text, looks the references up and redraws table and highlighting; a key release that changed the
 * text runs it again. Reference i is table row i + 1, and that link carries the selection both
 * ways between text and table. Positions in the model's text count bytes and differ from editor
 * positions wherever a line break is two bytes, so they are mapped before use. EditClickedFormula
 * runs the form for the clicked cell and stores only a text that compiles.
 */
#include "editor/dialogs/formula_help.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "editor/document/editor_document.h"
#include "editor/grids/grid.h"
#include "editor/grids/grid_binder.h"
#include "editor/helpers/qt_services.h"
#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/ui_services.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/setup_data.h"
#include "model/special_ports.h"

namespace qor {

namespace {

// The editor holds a CR LF pair of the model's text as a paragraph break; a lone LF or CR, which
// Qt would turn into one too, as a line separator and as the CR symbol, so that both come back.
constexpr char16_t kLoneLF = 0x2028;
constexpr char16_t kLoneCR = 0x240D;
constexpr char16_t kParagraph = 0x2029;

// Model text to the editor's characters; Positions[i] is the editor position of model byte i.
QString ToEditorText(const std::string& Text, std::vector<int>* Positions) {
  const QString wide = AnsiToQString(Text);
  QString out;
  out.reserve(wide.size());
  // The loop below indexes this by the converted text's characters, which relies on one character
  // per model byte. The extra last entry is the position just past the text.
  if (Positions != nullptr) Positions->assign(Text.size() + 1, 0);
  for (qsizetype i = 0; i < wide.size(); ++i) {
    if (Positions != nullptr) (*Positions)[static_cast<size_t>(i)] = static_cast<int>(out.size());
    const QChar ch = wide.at(i);
    // Both bytes of the pair get the position of the one paragraph break: for "a", CR, LF, "b" the
    // positions are 0, 1, 1, 2 and the end is 3.
    if (ch == u'\r' && i + 1 < wide.size() && wide.at(i + 1) == u'\n') {
      ++i;
      if (Positions != nullptr) (*Positions)[static_cast<size_t>(i)] = static_cast<int>(out.size());
      out += QChar(kParagraph);
    } else if (ch == u'\n') {
      out += QChar(kLoneLF);
    } else if (ch == u'\r') {
      out += QChar(kLoneCR);
    } else {
      out += ch;
    }
  }
  if (Positions != nullptr) Positions->back() = static_cast<int>(out.size());
  return out;
}

// The editor's blocks joined by paragraph breaks, back as model text.
std::string FromEditor(const QTextDocument& Document) {
  QString out;
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    // The break goes before each block but the first, so a text without a trailing break does not
    // gain one.
    if (block != Document.begin()) out += QStringLiteral("\r\n");
    for (const QChar ch : block.text()) {
      if (ch == QChar(kLoneLF)) {
        out += u'\n';
      } else if (ch == QChar(kLoneCR)) {
        out += u'\r';
      } else {
        out += ch;
      }
    }
  }
  return QStringToAnsi(out);
}

// An empty text splits into one empty paragraph, so the loop still runs once and the document
// keeps its single block.
void SetEditorText(QTextEdit& Edit, const QString& Text) {
  Edit.clear();
  QTextCursor cursor(Edit.document());
  const QStringList paragraphs = Text.split(QChar(kParagraph));
  for (qsizetype i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) cursor.insertBlock();
    cursor.insertText(paragraphs.at(i));
  }
}

// Counts the digits only; callers add 1 for the "@".
int DecimalLength(int64_t Number) {
  return static_cast<int>(std::to_string(Number).size());
}

QString Num(int64_t Value) {
  return QString::number(Value);
}

}  // namespace

TFormulaHelpForm::TFormulaHelpForm(TEditorDocument& Document, QWidget* Parent)
    : QDialog(Parent), FDocument(Document), FMembers(std::make_unique<TFormulaMembersList>()) {
  setObjectName(QStringLiteral("FormulaHelpForm"));
  setWindowTitle(QStringLiteral("Formula Edit"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setMinimumSize(350, 300);
  setMaximumSize(500, 600);
  resize(373, 314);

  FormulaEdit = new QTextEdit(this);
  FormulaEdit->setObjectName(QStringLiteral("FormulaEdit"));
  FormulaEdit->setAcceptRichText(false);
  FormulaEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FormulaEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FormulaEdit->setLineWrapMode(QTextEdit::NoWrap);
  FormulaEdit->installEventFilter(this);
  // Key events reach the edit itself but mouse events go to its viewport, so eventFilter has to
  // watch both.
  FormulaEdit->viewport()->installEventFilter(this);

  objTable = new QTableWidget(this);
  objTable->setObjectName(QStringLiteral("objTable"));
  objTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  objTable->setSelectionMode(QAbstractItemView::SingleSelection);
  objTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  objTable->horizontalHeader()->setVisible(false);
  objTable->verticalHeader()->setVisible(false);
  objTable->verticalHeader()->setDefaultSectionSize(18);
  objTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The signal gives row before column, while the handler takes column before row.
  connect(objTable, &QTableWidget::currentCellChanged, this,
          [this](int Row, int Col, int, int) { objTableSelectCell(Col, Row); });

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(FormulaEdit);
  Splitter1->addWidget(objTable);
  Splitter1->setSizes({94, 200});

  Label_Error = new QLabel(this);
  Label_Error->setObjectName(QStringLiteral("Label_Error"));
  Label_Error->setWordWrap(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Splitter1, 1);
  layout->addWidget(Label_Error);
}

TFormulaHelpForm::~TFormulaHelpForm() = default;

// Each show writes FFormula into the editor again, so the text offered is the last one passed to
// SetFormula, whether by a caller or after a key release. Selecting reference 0 of a formula that
// has none selects nothing.
void TFormulaHelpForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  ShowText();
  SelectMember(0);
}

// Acts on releases, when the key's text or the click's caret position is already in the editor.
// The events are only observed and still go on to the edit.
bool TFormulaHelpForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FormulaEdit && Event->type() == QEvent::KeyRelease) {
    FormulaEditKeyUp();
  } else if (Watched == FormulaEdit->viewport() && Event->type() == QEvent::MouseButtonRelease) {
    FormulaEditClick();
  }
  return QDialog::eventFilter(Watched, Event);
}

void TFormulaHelpForm::ShowText() {
  const QSignalBlocker block(FormulaEdit);
  SetEditorText(*FormulaEdit, ToEditorText(FFormula, nullptr));
}

// The map has one entry more than the text has bytes, so a position at or past the end gives the
// editor's end, and a negative one gives the start.
int TFormulaHelpForm::EditorPosition(int ModelPosition) const {
  std::vector<int> positions;
  ToEditorText(FFormula, &positions);
  const int last = static_cast<int>(positions.size()) - 1;
  return positions[static_cast<size_t>(std::clamp(ModelPosition, 0, last))];
}

// The object table is rebuilt even for an unchanged text, because the configuration may have
// changed since; parsing and compiling are repeated only for a new text. FHasFormula lets a first
// text that is empty through, which would otherwise look unchanged.
void TFormulaHelpForm::SetFormula(const std::string& Text) {
  BuildObjectTable();
  if (!FHasFormula || Text != FFormula) {
    FHasFormula = true;
    FFormula = Text;
    FReferences.clear();
    FCurrent = -1;
    ParseReferences();
    FErrorText.clear();
    FErrorPos = -1;
    if (TKXSetupData* config = FDocument.GetSetupData(); config != nullptr) {
      config->CompileFormula(FFormula, *FMembers, FErrorText, FErrorPos);
    }
  }
  // The stored indexes point into the table just rebuilt, so they are looked up again even when
  // the references themselves are the same.
  ResolveMembers();
  ShowText();
  FillObjectTable();
  ResetHighlight();
}

// Unlike FromEditor this drops the paragraph breaks: "@1+" and "@2" on two lines come back as
// "@1+@2". Lone CR and LF characters are part of the text and stay.
std::string TFormulaHelpForm::GetFormulaText() const {
  std::string text = FromEditor(*FormulaEdit->document());
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// Collects the objects a reference can name, keyed by their upward address. Group is the device's
// index, or one of the kGroup constants for objects outside the devices; those constants have to
// stay negative, since FillObjectTable takes a group of zero or more for a device.
void TFormulaHelpForm::BuildObjectTable() {
  FObjectTable.clear();
  TKXSetupData* config = FDocument.GetSetupData();
  if (config == nullptr) return;
  auto add = [this](const Objekt* Object, int Group, int Index, uint8_t Kind) {
    // Empty slots are left out, but Index remains the slot's own number, so the others can still
    // be fetched by it.
    if (Object != nullptr) FObjectTable.push_back({Object->GetAddressUp(), Group, Index, Kind});
  };
  auto addList = [&add](TKXObjektList& List, int Group) {
    for (int i = 0; i < List.Count(); ++i) add(List.GetItem(i), Group, i, 2);
  };
  for (int d = 0; d < config->GetDevCount(); ++d) {
    TKXObjektList& objects = config->GetDev(d)->Objects();
    for (int i = 0; i < objects.Count(); ++i) add(objects.GetItem(i), d, i, 0);
  }
  for (int i = 0; i < config->GetFrmObjCount(); ++i)
    add(config->GetFrmObj(i), kGroupFormulas, i, 1);
  // Four modules of 20 slots share one numbering, 0 to 79, and the base objects follow from 80 to
  // 90. Slot 5 of module 2 is entry 45, which FillObjectTable splits back with 45 / 20 = 2 and 45
  // % 20 = 5.
  for (int m = 0; m < 4; ++m) {
    for (int i = 0; i < 20; ++i) add(config->GetQJModuleObject(m, i), kGroupQJ, i + 20 * m, 2);
  }
  for (int i = 0; i < 11; ++i) add(config->GetQJBaseIoObject(i), kGroupQJ, 80 + i, 2);
  const TProductConfSettings& product = config->GetProductSettings();
  if (product.IoKind == kIoKindKXPIO) {
    addList(config->IoModuleObjects(), kGroupQJList2);
  } else if (product.HasKXP2IO()) {
    addList(config->GetIoModule().GetObjects(), kGroupKXPModule);
  }
  addList(config->QJObjects(), kGroupQJList1);
  // Stable, so that of objects sharing an address the first in this order is the one shown.
  std::stable_sort(FObjectTable.begin(), FObjectTable.end(),
                   [](const TObjectEntry& A, const TObjectEntry& B) { return A.Key < B.Key; });
}

// Needs the table sorted by Key. lower_bound lands on the first of several equal addresses, which
// keeps the precedence set by the order of insertion.
int TFormulaHelpForm::FindObjectEntry(int64_t Number) const {
  const auto found =
      std::lower_bound(FObjectTable.begin(), FObjectTable.end(), Number,
                       [](const TObjectEntry& Entry, int64_t Value) { return Entry.Key < Value; });
  if (found == FObjectTable.end() || found->Key != Number) return -1;
  return static_cast<int>(found - FObjectTable.begin());
}

// Scans for an "@" followed by digits; any other character ends the reference. In "@12+3*@7" this
// yields 12 at position 0 and 7 at position 6, while the 3 is ignored because no reference is
// open. Positions are stored as editor positions.
void TFormulaHelpForm::ParseReferences() {
  std::vector<int> positions;
  ToEditorText(FFormula, &positions);
  std::string digits;
  int open = -1;
  auto close = [&] {
    if (open < 0) return;
    int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // An "@" without digits, or with a number too large for 32 bits, is not entered as a reference
    // at all.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
      FReferences.push_back({number, -1, positions[static_cast<size_t>(open)]});
    }
    open = -1;
  };
  for (size_t i = 0; i < FFormula.size(); ++i) {
    const char ch = FFormula[i];
    if (ch >= '0' && ch <= '9') {
      digits += ch;
    } else if (ch == '@') {
      close();
      digits.clear();
      open = static_cast<int>(i);
    } else {
      close();
    }
  }
  // A reference at the very end of the text has no following character to end it.
  close();
}

void TFormulaHelpForm::ResolveMembers() {
  for (TFormulaElem& elem : FReferences) elem.TableIndex = FindObjectEntry(elem.Number);
}

void TFormulaHelpForm::FillObjectTable() {
  objTable->setUpdatesEnabled(false);
  // Rebuilding moves the table's current cell, and the resulting signal would change the selected
  // reference halfway through.
  const QSignalBlocker block(objTable);
  objTable->clear();
  const int count = static_cast<int>(FReferences.size());
  // Row 0 holds the headings, as the widget's own headers are hidden. Without references one blank
  // row remains below it.
  objTable->setRowCount(count == 0 ? 2 : count + 1);
  objTable->setColumnCount(5);
  auto set = [this](int Row, int Col, const QString& Text) {
    auto* item = new QTableWidgetItem(Text);
    if (Row == 0 || Col == 0) {
      item->setFlags(Qt::ItemIsEnabled);
      item->setBackground(palette().button());
    }
    objTable->setItem(Row, Col, item);
  };
  const QString headers[] = {QString(), QStringLiteral("Dev"), QStringLiteral("Obj"),
                             QStringLiteral("Dev. Comment"), QStringLiteral("Obj. Comment")};
  for (int c = 0; c < 5; ++c) set(0, c, headers[c]);
  TKXSetupData* config = FDocument.GetSetupData();
  for (int i = 0; i < count; ++i) {
    const TFormulaElem& elem = FReferences[static_cast<size_t>(i)];
    const int row = i + 1;
    set(row, 0, QStringLiteral("@") + Num(elem.Number));
    // TableIndex is -1 for an address no object has; the row then shows only the number and two
    // dashes.
    if (elem.TableIndex < 0 || config == nullptr) {
      set(row, 1, QStringLiteral("--"));
      continue;
    }
    const TObjectEntry& entry = FObjectTable[static_cast<size_t>(elem.TableIndex)];
    const Objekt* object = nullptr;
    QString dev;
    QString obj;
    QString devComment = QStringLiteral("-");
    // The entry holds no object pointer, only where to find it, so each object is fetched again
    // from its list. This relies on the table having been built from the same configuration, as
    // SetFormula does just before.
    if (entry.Group >= 0) {
      Device* device = config->GetDev(entry.Group);
      object = device->Objects().GetItem(entry.Index);
      dev = Num(entry.Group + 1);
      obj = Num(entry.Index + 1);
      devComment = AnsiToQString(device->GetComment());
    } else if (entry.Group == kGroupFormulas) {
      object = config->GetFrmObj(entry.Index);
      dev = QStringLiteral("F");
      obj = Num(entry.Index + 1);
    } else if (entry.Group == kGroupQJ && entry.Index >= 80) {
      object = config->GetQJBaseIoObject(entry.Index - 80);
      dev = QStringLiteral("QJ IO M");
      // The base objects are numbered on from the module's 20 slots: index 80 shows as 21 and
      // index 90 as 31.
      obj = Num(entry.Index - 59);
    } else if (entry.Group == kGroupQJ) {
      static const char* const kModules[] = {"M", "E1", "E2", "B"};
      object = config->GetQJModuleObject(entry.Index / 20, entry.Index % 20);
      dev = QStringLiteral("QJ IO ") + QLatin1String(kModules[entry.Index / 20]);
      obj = Num(entry.Index % 20 + 1);
    } else if (entry.Group == kGroupQJList1) {
      object = config->QJObjects().GetItem(entry.Index);
      dev = QStringLiteral("QJN IO");
      obj = Num(entry.Index + 1);
    } else if (entry.Group == kGroupQJList2) {
      object = config->IoModuleObjects().GetItem(entry.Index);
      dev = QStringLiteral("KXP IO");
      obj = Num(entry.Index + 1);
    } else {
      object = config->GetIoModule().GetObjects().GetItem(entry.Index);
      dev = QStringLiteral("KXP IO");
      obj = Num(entry.Index);
    }
    set(row, 1, dev);
    set(row, 2, obj);
    set(row, 3, devComment);
    set(row, 4, object != nullptr ? AnsiToQString(object->GetComment()) : QString());
  }
  objTable->resizeColumnsToContents();
  for (int c = 0; c < 5; ++c) objTable->setColumnWidth(c, objTable->columnWidth(c) + 4);
  objTable->setUpdatesEnabled(true);
}

// Picks the first reference that ends at or after the caret. In "@12+@7" a caret at 3, right
// behind the 12, gives the first and a caret at 4 the second. Behind the last reference the last
// one is taken, and without references the result is -1.
int TFormulaHelpForm::FindMemberAt(int Caret) const {
  for (size_t i = 0; i < FReferences.size(); ++i) {
    const TFormulaElem& elem = FReferences[i];
    if (elem.Position + DecimalLength(elem.Number) + 1 >= Caret) return static_cast<int>(i);
  }
  return static_cast<int>(FReferences.size()) - 1;
}

void TFormulaHelpForm::SelectMemberAt(int Caret) {
  SelectMember(FindMemberAt(Caret));
}

// An index outside the references means none is selected; the highlighting is redrawn either way,
// which also removes the old marks.
void TFormulaHelpForm::SelectMember(int Index) {
  FCurrent = Index >= 0 && Index < static_cast<int>(FReferences.size()) ? Index : -1;
  HighlightMembers();
}

// Redraws the formats in layers: everything plain, then the selected reference bold and
// underlined, then unknown references and the error spot in red. The later layers are merged, so a
// selected reference that is unknown shows both.
void TFormulaHelpForm::HighlightMembers() {
  const QSignalBlocker block(FormulaEdit);
  QTextDocument* document = FormulaEdit->document();
  // A cursor of its own: the editor's caret and selection stay where they are.
  QTextCursor cursor(document);
  // characterCount includes the document's closing paragraph separator, which is not a place to
  // put text.
  const int end = std::max(0, document->characterCount() - 1);
  // Clamped because a position beyond the document would be rejected by the cursor, leaving the
  // previous range selected for the next format.
  auto range = [&](int From, int Length) {
    From = std::clamp(From, 0, end);
    cursor.setPosition(From);
    cursor.setPosition(std::clamp(From + Length, From, end), QTextCursor::KeepAnchor);
  };
  range(0, end);
  cursor.setCharFormat(QTextCharFormat());
  if (FCurrent >= 0) {
    const TFormulaElem& elem = FReferences[static_cast<size_t>(FCurrent)];
    if (elem.Position >= 0) {
      // The "@" and the digits that follow it.
      int length = 1;
      // Counts the digits actually in the document, so leading zeros, which the parsed number has
      // lost, are underlined too.
      while (elem.Position + length < end &&
             document->characterAt(elem.Position + length).isDigit()) {
        ++length;
      }
      range(elem.Position, length);
      QTextCharFormat format;
      format.setFontWeight(QFont::Bold);
      format.setFontUnderline(true);
      cursor.mergeCharFormat(format);
    }
  }
  QTextCharFormat red;
  red.setForeground(Qt::red);
  for (const TFormulaElem& elem : FReferences) {
    if (elem.TableIndex != -1) continue;
    range(elem.Position, DecimalLength(elem.Number) + 1);
    cursor.mergeCharFormat(red);
  }
  // The compiler's position counts from 1 in model bytes: position 5 is byte 4, which is then
  // mapped to the editor. Zero or less marks nothing, though the error text is still shown below.
  if (FErrorPos > 0) {
    const int from = EditorPosition(FErrorPos - 1);
    range(from, 3);
    // An error at the very end leaves an empty range after clamping, with no character to colour.
    if (cursor.hasSelection()) cursor.mergeCharFormat(red);
  }
  Label_Error->setText(AnsiToQString(FErrorText));
}

void TFormulaHelpForm::ResetHighlight() {
  {
    const QSignalBlocker block(FormulaEdit);
    QTextCursor cursor(FormulaEdit->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    cursor.setCharFormat(plain);
  }
  HighlightMembers();
}

void TFormulaHelpForm::FormulaEditClick() {
  FormulaEdit->setUpdatesEnabled(false);
  SelectMemberAt(FormulaEdit->textCursor().position());
  FormulaEdit->setUpdatesEnabled(true);
  if (FCurrent >= 0) {
    // Selecting the row fires currentCellChanged; the flag keeps objTableSelectCell from selecting
    // the same reference a second time.
    FSelecting = true;
    objTable->selectRow(FCurrent + 1);
    objTable->scrollToItem(objTable->item(FCurrent + 1, 0));
    FSelecting = false;
  }
}

// Runs on each key release, and leaves at once when the text is unchanged, as with arrow keys, so
// moving the caret neither recompiles nor resets the selected reference.
void TFormulaHelpForm::FormulaEditKeyUp() {
  const std::string text = FromEditor(*FormulaEdit->document());
  if (text == FFormula) return;
  FormulaEdit->setUpdatesEnabled(false);
  // The caret stays where the user typed.
  const QTextCursor caret = FormulaEdit->textCursor();
  // Both ends are read before SetFormula, which empties and refills the document and so loses
  // caret and selection.
  const int anchor = caret.anchor();
  const int position = caret.position();
  SetFormula(text);
  QTextCursor restored(FormulaEdit->document());
  const int end = std::max(0, FormulaEdit->document()->characterCount() - 1);
  // Setting the anchor first and then moving with KeepAnchor restores a selection in the direction
  // it was made.
  restored.setPosition(std::min(anchor, end));
  restored.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
  FormulaEdit->setTextCursor(restored);
  HighlightMembers();
  FormulaEdit->setUpdatesEnabled(true);
}

// Row 0 is the heading row, and a table without a current cell reports -1.
void TFormulaHelpForm::objTableSelectCell(int, int Row) {
  if (FSelecting || Row <= 0) return;
  SelectMember(Row - 1);
}

// Finds the form by the object name its constructor sets, so the two names must stay equal. Owner
// must not be null, and Document is used only when the form is made: a kept one stays with its
// first document.
TFormulaHelpForm* GetFormulaHelpForm(TEditorDocument& Document, QWidget* Owner) {
  if (auto* kept = Owner->findChild<TFormulaHelpForm*>(QStringLiteral("FormulaHelpForm"),
                                                       Qt::FindDirectChildrenOnly)) {
    return kept;
  }
  return new TFormulaHelpForm(Document, Owner);
}

// Edits the formula of the last clicked cell and does nothing without a configuration or a formula
// there.
void EditClickedFormula(TEditorDocument& Document, QWidget* Owner, TQorGrid* FormulaGrid) {
  TKXSetupData* config = Document.GetSetupData();
  const TClickedCell& clicked = Document.GridSettings().ClickedCell;
  ObjektFrm* formula = clicked.GetFormulaObject();
  if (config == nullptr || formula == nullptr) return;
  TFormulaHelpForm* form = GetFormulaHelpForm(Document, Owner);
  const std::string saved = formula->GetFormula();
  form->SetFormula(saved);
  std::string text;
  for (;;) {
    // The dialog's result is not looked at: closing the window by any means goes on to the
    // comparison, and the question below is where a refused text can be given up.
    form->exec();
    text = form->GetFormulaText();
    if (text == saved) return;
    // A text the compiler refuses is not stored: the formula keeps its saved text, and the user
    // may go back to the text typed.
    TFormulaMembersList members;
    std::string error;
    int position = -1;
    // A trial run into local results, so the formula object is untouched until the text is
    // accepted.
    if (config->CompileFormula(text, members, error, position)) break;
    const std::string question = fmt::format(
        "The formula \"{}\" is not valid.\n{}\nIt is not saved: the formula keeps \"{}\".\n"
        "Edit it again?",
        text, error, saved);
    if (Document.MessageBox(question, "Formula Edit", mb::MB_ICONWARNING | mb::MB_YESNO) !=
        mb::IDYES)
      return;
  }
  // Stored before the next call, which compiles the object and not the text.
  formula->SetFormula(text);
  // Compiled as the formula grid's cell compiles what it stores.
  config->CompileFormulaAndReport(*formula);
  // The repaint and the new column widths need a grid; without one the formula is stored all the
  // same.
  if (FormulaGrid != nullptr) {
    FormulaGrid->RepaintCol(clicked.Col);
    FormulaGrid->AutoSizeColumns(0);
  }
  config->SetModified(true);
}

}  // namespace qor
