#pragma once

// The formula edit window: one formula in a text editor and, beneath it, the objects its "@"
// references name, found by upward address among all addressable objects of the configuration.
// References that name no object, and the place of a syntax error, are marked red.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QTableWidget;
class QTextEdit;

namespace qor {

class TEditorDocument;
class TFormulaMembersList;
class TKXSetupData;
class TQorGrid;

class TFormulaHelpForm : public QDialog {
 public:
  // Where an entry of the object table comes from, when not from a device (group 0 and up).
  enum : int {
    kGroupFormulas = -1,
    kGroupQJ = -2,  // the four QJ modules (20 objects each), then the base I/O from 80
    kGroupQJList1 = -3,
    kGroupQJList2 = -4,
    kGroupKXPModule = -5,
  };
  struct TObjectEntry {
    int32_t Key = 0;  // upward address
    int Group = 0;
    int Index = 0;
    uint8_t Kind = 0;  // 0 device object, 1 formula object, 2 other I/O object
  };
  struct TFormulaElem {
    int64_t Number = 0;
    int TableIndex = -1;
    int Position = 0;  // of the "@" in the editor's text
  };

  TFormulaHelpForm(TEditorDocument& Document, QWidget* Parent);
  ~TFormulaHelpForm() override;

  // Shows Text (the model's text) with its references, compiled on the open configuration.
  void SetFormula(const std::string& Text);
  // The editor's text as model text, every CR LF pair (every line break typed) removed.
  std::string GetFormulaText() const;

  void FormulaEditClick();
  void FormulaEditKeyUp();
  void objTableSelectCell(int Col, int Row);

  const std::vector<TFormulaElem>& References() const { return FReferences; }
  const std::vector<TObjectEntry>& ObjectTable() const { return FObjectTable; }
  int CurrentReference() const { return FCurrent; }
  const std::string& ErrorText() const { return FErrorText; }
  int ErrorPosition() const { return FErrorPos; }

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildObjectTable();
  int FindObjectEntry(int64_t Number) const;
  void ParseReferences();
  void ResolveMembers();
  void FillObjectTable();
  int FindMemberAt(int Caret) const;
  void SelectMemberAt(int Caret);
  void SelectMember(int Index);
  void HighlightMembers();
  void ResetHighlight();
  void ShowText();
  // The editor's position of a position in the model text.
  int EditorPosition(int ModelPosition) const;

  TEditorDocument& FDocument;
  QTextEdit* FormulaEdit = nullptr;
  QSplitter* Splitter1 = nullptr;
  QTableWidget* objTable = nullptr;
  QLabel* Label_Error = nullptr;

  std::unique_ptr<TFormulaMembersList> FMembers;
  std::string FFormula;
  bool FHasFormula = false;
  std::string FErrorText;
  int FErrorPos = -1;
  std::vector<TFormulaElem> FReferences;
  std::vector<TObjectEntry> FObjectTable;
  int FCurrent = -1;
  bool FSelecting = false;
};

// The window, made under Owner on first use and kept there.
TFormulaHelpForm* GetFormulaHelpForm(TEditorDocument& Document, QWidget* Owner);

// The formula grid's "Edit Formula": the clicked formula in the window, shown modally; a changed
// text is stored, its column redrawn and refitted, the configuration marked modified.
void EditClickedFormula(TEditorDocument& Document, QWidget* Owner, TQorGrid* FormulaGrid);

}  // namespace qor
