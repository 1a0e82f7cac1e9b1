// The Linux settings tab as the SSH roads reach it. Apart from device_roads_ssh.cpp: the SSH
// layer's terminal runner and the editor's external program runner share one name.

#include "editor/device_roads_ssh.h"
#include "editor/editor_interfaces.h"

namespace qor {

void FlushLinuxConfEditor(TLinuxConfFrame* Frame) {
  if (Frame != nullptr) Frame->FlushEditor();
}

}  // namespace qor
