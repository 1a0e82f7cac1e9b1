/*
 * Runs the configuration check and keeps its outcome as text in the memo, which each check
 * overwrites. The button and the guard before a write both fill it, and the automatic run reads it
 * back through CheckText to tell why a write did not start.
 */
#include "editor/roads/check_road.h"

#include <QPlainTextEdit>

#include <utility>

#include "checker/setup_check.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

constexpr int kMaxCheckErrors = 100;

}  // namespace

TCheckRoad::TCheckRoad(TEditorDocument& Document, QPlainTextEdit& Memo,
                       std::function<void()> ShowPage)
    : FDocument(Document), FMemo(Memo), FShowPage(std::move(ShowPage)) {}

bool TCheckRoad::RunConfigurationCheck(std::vector<std::string>& Lines) {
  Lines.clear();
  TKXSetupData* setup = FDocument.GetSetupData();
  // Without setup data the check counts as failed but gives no lines, so the memo goes blank and
  // CheckBeforeWrite still asks.
  if (setup == nullptr) return false;
  const bool passed = CheckConfigurationForDevice(*setup, Lines, kMaxCheckErrors);
  if (passed) Lines.emplace_back("No errors detected, but there may be some.");
  return passed;
}

bool TCheckRoad::CheckConfigurationIntoMemo() {
  std::vector<std::string> lines;
  const bool passed = RunConfigurationCheck(lines);
  // One replacement of the whole text: the memo repaints once, however many lines come.
  FMemo.setPlainText(AnsiToQString(Join(lines, "\n")));
  return passed;
}

void TCheckRoad::Button_checkClick() {
  CheckConfigurationIntoMemo();
}

bool TCheckRoad::CheckBeforeWrite() {
  if (CheckConfigurationIntoMemo()) return true;
  // Errors do not forbid the write: after the callback, OK in the box still returns true.
  FShowPage();
  return FDocument.MessageBox("There are errors in configuration.", "Errors in configuration",
                              mb::MB_ICONWARNING | mb::MB_OKCANCEL) == mb::IDOK;
}

std::string TCheckRoad::CheckText() const {
  return QStringToAnsi(FMemo.toPlainText());
}

}  // namespace qor
