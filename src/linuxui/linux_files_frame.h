#pragma once

// The editor's Linux tab: the device files of the open configuration as a tree, the raw text of
// the selected file, its manual page and the button that opens the dialog generating it. Raw
// edits go into the file and are parsed back into the settings when the editor is left.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "editor/helpers/editor_interfaces.h"

class QDialog;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TLinuxConfFile;

using TFormGetterFunc = std::function<QDialog*()>;

// One tree entry. It never points to a freed file: the file's destruction clears the reference.
class TConfigElem {
 public:
  TConfigElem() = default;
  TConfigElem(const TConfigElem&) = delete;
  TConfigElem& operator=(const TConfigElem&) = delete;
  ~TConfigElem();

  const std::string& GetKey() const { return FKey; }
  void SetKey(std::string Key) { FKey = std::move(Key); }
  const std::string& GetManPage() const { return FManPage; }
  void SetManPage(std::string Text) { FManPage = std::move(Text); }
  TLinuxConfFile* GetFile() const { return FFile; }
  // Unhooks the previous file; a file given is hooked and announced through OnFileChanged.
  void SetFile(TLinuxConfFile* File);
  bool IsModified() const { return FModified; }
  void SetModified(bool Modified) { FModified = Modified; }
  QTreeWidgetItem* GetNode() const { return FNode; }
  void SetNode(QTreeWidgetItem* Node) { FNode = Node; }
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(std::string Caption) { FCaption = std::move(Caption); }
  const TFormGetterFunc& GetFormGetter() const { return FFormGetter; }
  void SetFormGetter(TFormGetterFunc Getter) { FFormGetter = std::move(Getter); }
  void SetOnFileChanged(std::function<void(TConfigElem*)> Handler) {
    FOnFileChanged = std::move(Handler);
  }
  // The file holds keys or passwords: its text is shown only on request.
  bool IsSecret() const { return FSecret; }
  void SetSecret(bool Secret) { FSecret = Secret; }

 private:
  void FileDestroyed() { FFile = nullptr; }
  void Unhook();

  std::string FKey;
  std::string FManPage;
  TLinuxConfFile* FFile = nullptr;
  bool FModified = false;
  QTreeWidgetItem* FNode = nullptr;
  std::string FCaption;
  TFormGetterFunc FFormGetter;
  std::function<void(TConfigElem*)> FOnFileChanged;
  bool FSecret = false;
};

class TLinuxFilesFrame : public TLinuxConfFrame {
 public:
  static constexpr const char* kHiddenText = "Hidden: this file holds keys or passwords.";

  explicit TLinuxFilesFrame(QWidget* Parent = nullptr);
  ~TLinuxFilesFrame() override;

  void BuildFileTree() override;
  void RefreshView() override;
  void FlushEditor() override;
  void CommitEditor();

  TConfigElem* FindEntry(const std::string& Key) const;
  TConfigElem* GetSelected() const { return FSelected; }
  void SelectNode(QTreeWidgetItem* Node);
  // Shows the selected secret file's text until another node is selected.
  void RevealSecret();
  bool IsMasked() const;

 protected:
  void leaveEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QTreeWidgetItem* AddFileEntry(const std::string& Key, const std::string& Caption,
                                QTreeWidgetItem* Parent, TLinuxConfFile* File);
  QTreeWidgetItem* AddNamedFileEntry(const std::string& Name, TLinuxConfFile* File,
                                     QTreeWidgetItem* Parent);
  QTreeWidgetItem* AddGroupEntry(const std::string& Key, const std::string& Caption,
                                 QTreeWidgetItem* Parent);
  QTreeWidgetItem* AddNamedGroupEntry(const std::string& Name, QTreeWidgetItem* Parent);
  void SetEntryManPage(const std::string& Key, const std::string& Text);
  void SetEntryForm(const std::string& Key, TFormGetterFunc Getter);
  void SetEntrySecret(const std::string& Key);
  QTreeWidgetItem* RemoveFileEntry(const std::string& Key);
  TConfigElem* NewEntry(const std::string& Key, const std::string& Caption,
                        QTreeWidgetItem* Parent);
  void DeleteNode(QTreeWidgetItem* Node);
  void PruneTree();
  void PruneNode(QTreeWidgetItem* Node);
  void FileChanged(TConfigElem* Entry);
  // The selected entry's text, or the hint for a masked one, or nothing.
  void ShowText(bool KeepScroll);
  void ShowLines(const QString& Text, bool KeepScroll);
  void UpdateControls();
  void MemoChanged();
  // Ctrl+A and Ctrl+C, only with Ctrl alone.
  void MemoKeyDown(class QKeyEvent* Event);
  void OpenForm();
  void BuildEntries();

  std::unordered_map<std::string, std::unique_ptr<TConfigElem>> FEntries;
  TConfigElem* FSelected = nullptr;
  bool FRevealed = false;
  bool FLoading = false;

  friend struct TLinuxFilesFrameTestAccess;

  QTreeWidget* TreeView_confList = nullptr;
  QSplitter* Splitter1 = nullptr;
  QTabWidget* PageControl2 = nullptr;
  QWidget* TabSheet_conf = nullptr;
  QPlainTextEdit* Memo_conf = nullptr;
  QPushButton* Button_OpenForm = nullptr;
  QPushButton* Button_Show = nullptr;
  QLabel* Label_FilePath = nullptr;
  QLabel* Label_AM = nullptr;
  QWidget* TabSheet_manpage = nullptr;
  QPlainTextEdit* Memo_manpage = nullptr;
};

}  // namespace qor
