// The automatic SSH run that --read-ssh and --write-ssh start: read, save, write, then end.

#include "editor/editor_form.h"

namespace qor {

void TMainform_kxd::SSHTestRWTimerTimer() {}

void TMainform_kxd::AutomaticRunStep(int, int, const std::string&) {}

void TMainform_kxd::AutomaticRunOpened(bool) {}

bool TMainform_kxd::SaveAutomaticRead() {
  return true;
}

}  // namespace qor
