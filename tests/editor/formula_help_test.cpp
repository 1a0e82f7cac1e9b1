/*
 * Drives the formula help form through its widgets and compares what it shows with the
 * configuration behind it. The fixture fills the session's configuration, fetches the form and its
 * controls, and sends key events to the text editor; the cases then read the reference table, the
 * character formats and the error label. Addresses are put on the objects before SetFormula is
 * called, because that call builds the table and the marks from them. Two cases go further: one
 * lets the session run the form as a modal dialog, the other rebuilds the main form around a hint
 * file.
 */
#include "editor/dialogs/formula_help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/log_form.h"
#include "editor/grids/grid_binder.h"
#include "editor/grids/table_binders.h"
#include "editor/roads/editing_road.h"
#include "editor_fixture.h"
#include "formats/xml_hints.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/setup_data.h"
#include "model/special_ports.h"
#include "recorded_questions.h"
#include "scoped_registration.h"
#include "test_access.h"

namespace qor::test {
namespace {

// The form and its controls are looked up again on each call and not kept, so no helper holds a
// stale pointer after a case has shown another product.
class FormulaHelpTest : public EditorTest {
 protected:
  // The pointer is followed unchecked, so a case calls ShowFor before it touches the
  // configuration.
  TKXSetupData& Conf() { return *Editor->Session().GetSetupData(); }

  // Two devices of four objects; object 3 of device 2 at upward address 5.
  void MakeConfiguration() {
    Conf().InsertDevices(nullptr, false, -1, 2);
    for (int d = 0; d < 2; ++d) {
      // Three objects join the one a new device already has, which makes four.
      Conf().InsertObjects(d, nullptr, -1, 3);
      Device& dev = *Conf().GetDev(d);
      dev.SetComment("Dev" + std::to_string(d + 1));
      // Object 0 keeps its address. The others get 101 to 103 on the first device and 111 to 113
      // on the second, so @101 resolves in later cases and @77 does not.
      for (int i = 1; i < dev.GetObjectCount(); ++i)
        dev.GetObject(i)->SetAddressUp(100 + 10 * d + i);
    }
    // Replaces 112. The indexes count from 0, while the table shows this object as device 2,
    // object 3.
    Conf().GetDev(1)->GetObject(2)->SetAddressUp(5);
    Conf().GetDev(1)->GetObject(2)->SetComment("Pump");
  }

  TFormulaHelpForm* Form() { return GetFormulaHelpForm(Editor->Session(), Editor); }
  QTextEdit* Edit() { return Control<QTextEdit>(Form(), "FormulaEdit"); }
  QTableWidget* Table() { return Control<QTableWidget>(Form(), "objTable"); }

  // A cell without an item reads as an empty string, the same as an item without text. The result
  // has one entry per column, so it can be compared whole.
  std::vector<std::string> Row(int Row) {
    std::vector<std::string> cells;
    for (int c = 0; c < Table()->columnCount(); ++c) {
      QTableWidgetItem* item = Table()->item(Row, c);
      cells.push_back(item != nullptr ? item->text().toStdString() : std::string());
    }
    return cells;
  }

  QTextCharFormat FormatAt(int Position) {
    QTextCursor cursor(Edit()->document());
    cursor.setPosition(Position);
    // charFormat reports the character before the cursor, so the cursor must end one past
    // Position: for 0 it stands at 1 and reads the first character.
    cursor.setPosition(Position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
  }
  // Red marks both an unresolved reference and the text from a syntax error on, so the formula of
  // the case decides which of the two is meant.
  bool IsRed(int Position) { return FormatAt(Position).foreground().color() == QColor(Qt::red); }
  bool IsBoldUnderlined(int Position) {
    const QTextCharFormat format = FormatAt(Position);
    return format.fontWeight() == QFont::Bold && format.fontUnderline();
  }

  // textCursor returns a copy, so the moved cursor has to be set back. No mouse event comes of it;
  // cases that mean a click call FormulaEditClick afterwards.
  void PlaceCaret(int Position) {
    QTextCursor cursor = Edit()->textCursor();
    cursor.setPosition(Position);
    Edit()->setTextCursor(cursor);
  }
  // sendEvent delivers at once and takes no ownership, so the events can live on the stack and the
  // editor has changed by the time this returns.
  void Key(int KeyCode, const QString& Text) {
    QKeyEvent press(QEvent::KeyPress, KeyCode, Qt::NoModifier, Text);
    QApplication::sendEvent(Edit(), &press);
    QKeyEvent release(QEvent::KeyRelease, KeyCode, Qt::NoModifier, Text);
    QApplication::sendEvent(Edit(), &release);
  }
  void Type(const QString& Text) {
    // For ASCII characters Qt's key codes equal the upper-case character code, so '@' and the
    // digits need no table.
    for (const QChar ch : Text) Key(ch.toUpper().unicode(), QString(ch));
  }
};

TEST_F(FormulaHelpTest, ListsResolvedAndUnresolvedReferences) {
  ShowFor("KXH");
  MakeConfiguration();
  Form()->SetFormula("@5+@77");
  ASSERT_EQ(Table()->rowCount(), 3);
  EXPECT_EQ(Row(0), (std::vector<std::string>{"", "Dev", "Obj", "Dev. Comment", "Obj. Comment"}));
  EXPECT_EQ(Row(1), (std::vector<std::string>{"@5", "2", "3", "Dev2", "Pump"}));
  // An address no object has still gets a row: "--" in the device column, the rest empty.
  EXPECT_EQ(Row(2), (std::vector<std::string>{"@77", "--", "", "", ""}));
  // In "@5+@77" the first reference and the plus take positions 0 to 2, the unresolved one 3 to 5.
  for (int p = 0; p < 3; ++p) EXPECT_FALSE(IsRed(p)) << p;
  for (int p = 3; p < 6; ++p) EXPECT_TRUE(IsRed(p)) << p;
}

TEST_F(FormulaHelpTest, EmptyFormulaShowsHeaderAndOneEmptyRow) {
  ShowFor("KXH");
  Form()->SetFormula("");
  ASSERT_EQ(Table()->rowCount(), 2);
  EXPECT_EQ(Row(0)[1], "Dev");
  EXPECT_EQ(Row(1), (std::vector<std::string>(5, "")));
  // 0 is already the first reference, so none is -1.
  EXPECT_EQ(Form()->CurrentReference(), -1);
}

TEST_F(FormulaHelpTest, ClickAndTableSelectChooseTheCurrentReference) {
  ShowFor("KXH");
  MakeConfiguration();
  Form()->SetFormula("@5+@77 + 1");
  Form()->show();
  EXPECT_EQ(Form()->CurrentReference(), 0);  // the first, once shown
  EXPECT_TRUE(IsBoldUnderlined(0));

  PlaceCaret(9);  // behind the last reference
  Form()->FormulaEditClick();
  // Position 9 is in front of the closing 1, well past @77 at 3 to 5, and still chooses that
  // reference.
  EXPECT_EQ(Form()->CurrentReference(), 1);
  for (int p = 3; p < 6; ++p) EXPECT_TRUE(IsBoldUnderlined(p)) << p;
  EXPECT_FALSE(IsBoldUnderlined(0));
  EXPECT_TRUE(IsRed(3));  // still unresolved
  // The header is row 0, so reference 1 is in row 2.
  EXPECT_EQ(Table()->currentRow(), 2);

  PlaceCaret(1);
  Form()->FormulaEditClick();
  EXPECT_EQ(Form()->CurrentReference(), 0);
  // The other direction: a row chosen in the table moves the mark in the text but leaves the caret
  // where the user put it.
  Table()->setCurrentCell(2, 1);
  EXPECT_EQ(Form()->CurrentReference(), 1);
  EXPECT_EQ(Edit()->textCursor().position(), 1);
  Form()->hide();
}

TEST_F(FormulaHelpTest, LineBreaksOfTheEditorGoLoneOnesOfTheTextStay) {
  ShowFor("KXH");
  MakeConfiguration();
  // Back is what GetFormulaText returns for Stored. Only the pair \r\n is dropped. In the last
  // case the pair in the middle goes, and the \r and \n left on either side of it are not taken as
  // a new pair.
  struct Case {
    const char* Stored;
    const char* Back;
  };
  // clang-format off
  const Case cases[] = {
      {"@5+1",       "@5+1"},
      {"@5\r\n+1",   "@5+1"},
      {"@5\n+1",     "@5\n+1"},
      {"@5\r+1",     "@5\r+1"},
      {"@5\r\r\n\n", "@5\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    Form()->SetFormula(c.Stored);
    EXPECT_EQ(Form()->GetFormulaText(), c.Back) << c.Stored;
  }

  Form()->SetFormula("");
  Form()->show();
  Type(QStringLiteral("@5"));
  // Return starts a second block in the editor, yet the formula text read back has no break.
  Key(Qt::Key_Return, QStringLiteral("\r"));
  Type(QStringLiteral("+@77"));
  EXPECT_EQ(Edit()->document()->blockCount(), 2);
  EXPECT_EQ(Form()->GetFormulaText(), "@5+@77");
  // Typing rebuilt the table and the marks, with the editor's positions after the break.
  ASSERT_EQ(Table()->rowCount(), 3);
  EXPECT_EQ(Row(1)[1], "2");
  EXPECT_EQ(Row(2)[1], "--");
  // The break itself takes position 2, so the plus is at 3 and @77 at 4 to 6, one further than in
  // the formula text.
  EXPECT_FALSE(IsRed(1));
  EXPECT_TRUE(IsRed(4));
  EXPECT_TRUE(IsRed(6));
  Form()->hide();
}

TEST_F(FormulaHelpTest, SyntaxErrorIsMarkedWithinTheText) {
  ShowFor("KXH");
  MakeConfiguration();
  struct Case {
    const char* Text;
    int FirstRed;  // -1: none
  };
  // The last character, and a position behind the text (an open parenthesis).
  const Case cases[] = {{"1+$", 2}, {"@5+(", -1}};
  for (const Case& c : cases) {
    Form()->SetFormula(c.Text);
    const int length = static_cast<int>(std::string(c.Text).size());
    // 0 stands for no error, as the valid formula at the end of this case shows.
    ASSERT_GT(Form()->ErrorPosition(), 0) << c.Text;
    EXPECT_FALSE(Form()->ErrorText().empty());
    EXPECT_EQ(Control<QLabel>(Form(), "Label_Error")->text().toStdString(), Form()->ErrorText());
    for (int p = 0; p < length; ++p) {
      // Red runs from the error to the end of the text. For "@5+(" the error lies behind the last
      // character, so nothing is red and only the label tells of it.
      EXPECT_EQ(IsRed(p), c.FirstRed >= 0 && p >= c.FirstRed) << c.Text << " " << p;
    }
    // Marking must not add or remove characters.
    EXPECT_EQ(Edit()->toPlainText().size(), length);
  }
  // A valid text after a faulty one has to clear both the position and the label.
  Form()->SetFormula("@5+1");
  EXPECT_EQ(Form()->ErrorPosition(), 0);
  EXPECT_EQ(Control<QLabel>(Form(), "Label_Error")->text(), QString());
}

TEST_F(FormulaHelpTest, ReferencesOfEveryKindShowTheirLabels) {
  struct Case {
    const char* Product;
    // A function and not a pointer, because the object can only be fetched once ShowFor has set up
    // the product. The number shown is not always the index plus one: base I/O object 2 shows 23.
    std::function<Objekt*(TKXSetupData&)> Object;
    std::vector<std::string> Cells;  // columns 1 to 3
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"KXH", [](TKXSetupData& C) { return C.GetFrmObj(1); },                 {"F", "2", "-"}},
      {"KXH", [](TKXSetupData& C) { return C.GetQJModuleObject(0, 3); },      {"QJ IO M", "4", "-"}},
      {"KXH", [](TKXSetupData& C) { return C.GetQJModuleObject(1, 19); },     {"QJ IO E1", "20", "-"}},
      {"KXH", [](TKXSetupData& C) { return C.GetQJModuleObject(3, 0); },      {"QJ IO B", "1", "-"}},
      {"KXH", [](TKXSetupData& C) { return C.GetQJBaseIoObject(2); },         {"QJ IO M", "23", "-"}},
      {"KXQ", [](TKXSetupData& C) { return C.IoModuleObjects().GetItem(1); }, {"KXP IO", "2", "-"}},
      {"KXP-C1-E", [](TKXSetupData& C) { return C.GetIoModule().GetObjects().GetItem(1); },
                                                                               {"KXP IO", "1", "-"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Product + std::string(" ") + c.Cells[0] + " " + c.Cells[1]);
    ShowFor(c.Product);
    Conf().InsertFormulaObjects(nullptr, -1, 2);
    Objekt* object = c.Object(Conf());
    ASSERT_NE(object, nullptr);
    object->SetAddressUp(4242);
    object->SetComment("Named");
    Form()->SetFormula("@4242");
    const std::vector<std::string> row = Row(1);
    EXPECT_EQ(std::vector<std::string>(row.begin() + 1, row.begin() + 4), c.Cells);
    EXPECT_EQ(row[4], "Named");
    // Frees the address, so @4242 in the next round can match only that round's object.
    object->SetAddressUp(0);
  }
}

TEST_F(FormulaHelpTest, EqualAddressesShowTheFirstObjectInTableOrder) {
  ShowFor("KXH");
  MakeConfiguration();
  Conf().InsertFormulaObjects(nullptr, -1, 1);
  // Object 2 of both devices and a formula object now share address 9; the row names device 1, so
  // devices come before formula objects and the lower device wins.
  for (int d = 0; d < 2; ++d) Conf().GetDev(d)->GetObject(1)->SetAddressUp(9);
  Conf().GetFrmObj(0)->SetAddressUp(9);
  Form()->SetFormula("@9");
  EXPECT_EQ(Row(1)[1], "1");
  EXPECT_EQ(Row(1)[2], "2");
}

// Questions answered by the case; each answer may type into the window it sends the user back to.
class TFormulaQuestions : public TRecordedQuestions {
 public:
  int ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                     uint32_t Flags) override {
    // The base call records the question first. OnYes then queues its typing before the caller
    // sees the Yes and opens the form again.
    const int answer = TRecordedQuestions::ShowMessageBox(Owner, Text, Caption, Flags);
    if (answer == mb::IDYES && OnYes) OnYes();
    return answer;
  }
  std::function<void()> OnYes;
};

// A changed text is stored and compiled into the formula; a text the compiler refuses is not
// stored: the question names it and the text kept, and Yes goes back to what was typed.
TEST_F(FormulaHelpTest, EditFormulaStoresOnlyAChangedTextTheCompilerTakes) {
  ShowFor("KXH");
  MakeConfiguration();
  ObjektFrm* formula = Conf().InsertFormulaObjects(nullptr, -1, 1);
  ASSERT_NE(formula, nullptr);
  formula = Conf().GetFormulaObject(0);
  // EditFormula takes no arguments: the object and the field come from the clicked cell, filled
  // here as a click in the grid would.
  TClickedCell& cell = Editor->Session().GridSettings().ClickedCell;
  cell.Clear();
  cell.Obj = formula;
  cell.Col = 1;
  Editor->Session().GridSettings().ClickedField = kx_offFormula;
  TFormulaQuestions questions;
  // Has to stay below questions: locals are destroyed in reverse order, so the guard ends while
  // the object it points to still exists.
  TScopedRegistration<TUiServices*> guard{SetUiServices, &questions};

  struct Case {
    QString Typed;
    // Typed after Yes to the question; none: the question is answered No.
    QString Again;
    std::string Stored;
    bool Modified;
    // What the question says; none: nothing is asked.
    std::string Asked;
  };
  // clang-format off
  const Case cases[] = {
      {QString(), QString(), "@5", false, ""},
      {QStringLiteral("+@101"), QString(), "@5+@101", true, ""},
      {QStringLiteral("+$"), QString(), "@5", false, "The formula \"@5+$\" is not valid.\n"},
      {QStringLiteral("+@77"), QString(), "@5", false, "No Such Object Address @77"},
      {QStringLiteral("+("), QStringLiteral("1)"), "@5+(1)", true,
       "It is not saved: the formula keeps \"@5\".\nEdit it again?"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Typed.toStdString());
    // Each round starts from a compiled "@5" with the modified flag cleared, so a flag found
    // afterwards comes from the edit alone.
    formula->SetFormula("@5");
    Conf().CompileFormulaAndReport(*formula);
    Conf().ClearModified();
    questions.Asked.clear();
    questions.Answer = c.Again.isEmpty() ? mb::IDNO : mb::IDYES;
    bool seen = false;
    auto typeAndClose = [&](const QString& Text) {
      // Queued, because EditFormula blocks in the dialog's own event loop and the timer fires
      // inside it. Text is copied since the reference is gone by then.
      QTimer::singleShot(0, [&, Text] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = form->windowTitle() == QStringLiteral("Formula Edit");
        // Typing goes behind the stored text: "+@101" makes "@5+@101".
        QTextCursor end = Edit()->textCursor();
        end.movePosition(QTextCursor::End);
        Edit()->setTextCursor(end);
        Type(Text);
        form->accept();
      });
    };
    // Used by the last case only: "@5+(" is refused, Yes brings it back, and "1)" completes it to
    // "@5+(1)".
    questions.OnYes = [&] { typeAndClose(c.Again); };
    typeAndClose(c.Typed);
    Editor->Session().EditingRoad().EditFormula();
    EXPECT_TRUE(seen);
    EXPECT_EQ(formula->GetFormula(), c.Stored);
    // Holds after a refusal too, since the old text stays compiled.
    EXPECT_TRUE(formula->GetFormulaValid());
    EXPECT_EQ(Conf().IsModified(), c.Modified);
    if (c.Asked.empty()) {
      EXPECT_EQ(questions.Asked, std::vector<std::string>{});
    } else {
      ASSERT_EQ(questions.Asked.size(), 1U);
      EXPECT_NE(questions.Asked[0].find(c.Asked), std::string::npos) << questions.Asked[0];
    }
  }
}

TEST_F(FormulaHelpTest, GridHintsComeFromTheFileInTheProgramsDataFolder) {
  // The settings outlive the case, so the folder is put back at the end. The checks between are
  // EXPECTs, which do not leave the function early.
  const std::string savedData = AppSettings().ResourceFolder;
  struct Case {
    const char* Text;
    const char* Hint;
  };
  const Case cases[] = {
      {"<h><kx_ofComment>From the file</kx_ofComment></h>", "From the file"},
      {"<h><kx_ofComment>broken</h>", "No info"},
  };
  for (const Case& c : cases) {
    // The form is destroyed before the file changes and made anew after it, so the new form meets
    // this round's file; Editor must then take the new pointer.
    DestroyMainform_kxd();
    AppSettings().ResourceFolder = Dir.string() + "/";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // form is made.
    std::ofstream(Dir / kHintFileName, std::ios::binary) << c.Text;
    // Emptied first: the log keeps its last lines only, so an offset into it moves once the
    // tests before have filled it.
    TLogFormTestAccess::RichEdit1(*GetLogForm())->clear();
    Editor = GetMainform_kxd();
    EXPECT_EQ(Editor->Session().ObjectsBinder()->GetHint("kx_ofComment"), c.Hint);
    EXPECT_EQ(Editor->Session().FormulasBinder()->GetHint("kx_ofType"), "No info");
    const QString log = TLogFormTestAccess::RichEdit1(*GetLogForm())->toPlainText();
    // The message is expected once for the broken file. A name merely absent from a good file, as
    // kx_ofType is, gives "No info" without it.
    EXPECT_EQ(log.count(QStringLiteral("Hint texts not loaded")),
              std::string(c.Hint) == kNoHint ? 1 : 0)
        << log.toStdString();
  }
  AppSettings().ResourceFolder = savedData;
}

}  // namespace
}  // namespace qor::test
