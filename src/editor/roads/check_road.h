#pragma once

// The editor's roads to the device: the consistency check before a write and on the Errors page.

#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace qor {

class TEditorDocument;

class TCheckRoad {
 public:
  // Memo shows the check on the Errors page; ShowPage brings that page forward.
  TCheckRoad(TEditorDocument& Document, QPlainTextEdit& Memo, std::function<void()> ShowPage);

  // The check for the connected device into Lines (cleared first); true when it passed.
  bool RunConfigurationCheck(std::vector<std::string>& Lines);
  // The same into the Errors page's memo.
  bool CheckConfigurationIntoMemo();
  void Button_checkClick();
  // Before a write: true when the check passed or the user lets the write go on anyway.
  bool CheckBeforeWrite();
  // The text of the Errors page.
  std::string CheckText() const;

 private:
  TEditorDocument& FDocument;
  QPlainTextEdit& FMemo;
  std::function<void()> FShowPage;
};

}  // namespace qor
