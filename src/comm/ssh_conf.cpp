/*
 * Reads the device's configuration with Download and writes it with Upload; the end of an upload
 * starts the checksum check, and ActivateOnDevice moves the uploaded copy into place.
 */
#include "comm/ssh_conf.h"

#include <utility>

namespace qor {

TSSHLinuxConfRWClass::TSSHLinuxConfRWClass(TSettings* Settings, std::string Remote,
                                           std::string NewName)
    : TMainLinuxComFileRWClass(Settings),
      FRemote(std::move(Remote)),
      FNewName(std::move(NewName)) {}

std::string TSSHLinuxConfRWClass::Read() {
  return Download(LocalFile, RemoteName());
}

std::string TSSHLinuxConfRWClass::Write() {
  return Upload(LocalFile, TempName());
}

void TSSHLinuxConfRWClass::UploadDone(const TSshRunPtr& Run, TDosThread* Thread,
                                      const std::string& Text, int ExitCode) {
  // The check starts before the end is reported, and a failed upload starts none.
  if (ExitCode == 0 && Verify) CheckRemoteMD5(LocalFile, TempName(), cStepMD5Upload);
  DoThreadDone(Run, Thread, Text, ExitCode);
}

void TSSHLinuxConfRWClass::ActivateOnDevice() {
  MoveAndFlag(NewName(), "reset_1");
}

}  // namespace qor
