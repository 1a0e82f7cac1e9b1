// The editor's roads to the device: the consistency check before a write and on the Errors page.

#include <QPlainTextEdit>
#include <QTabWidget>

#include "checker/setup_check.h"
#include "editor/editor_form.h"
#include "editor/qt_services.h"
#include "foundation/text_utils.h"
#include "foundation/ui_services.h"

namespace qor {

namespace {

constexpr int kMaxCheckErrors = 100;

}  // namespace

bool TMainform_kxd::RunConfigurationCheck(std::vector<std::string>& Lines) {
  Lines.clear();
  if (!FSetupData) return false;
  const bool passed = CheckConfigurationForDevice(*FSetupData, Lines, kMaxCheckErrors);
  if (passed) Lines.emplace_back("No errors detected, but there may be some.");
  return passed;
}

bool TMainform_kxd::CheckConfigurationIntoMemo() {
  std::vector<std::string> lines;
  const bool passed = RunConfigurationCheck(lines);
  // One replacement of the whole text: the memo repaints once, however many lines come.
  Memo_errors->setPlainText(AnsiToQString(Join(lines, "\n")));
  return passed;
}

void TMainform_kxd::Button_checkClick() {
  CheckConfigurationIntoMemo();
}

bool TMainform_kxd::CheckBeforeWrite() {
  if (CheckConfigurationIntoMemo()) return true;
  confPages->setCurrentWidget(TabSheet_Errors);
  return MessageBox("There are errors in configuration.", "Errors in configuration",
                    mb::MB_ICONWARNING | mb::MB_OKCANCEL) == mb::IDOK;
}

}  // namespace qor
