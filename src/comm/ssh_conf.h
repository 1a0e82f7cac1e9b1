#pragma once

// The device's configuration file read and written over SSH: the archive "setup.tar.xz" or the
// binary image "kxSetup.bin". A write goes to a temporary name beside the new name, is checked
// there, and is moved to the new name, with the reset flag set, only once the user agreed.

#include <string>

#include "comm/ssh_jobs.h"

namespace qor {

class TSSHLinuxConfRWClass : public TMainLinuxComFileRWClass {
 public:
  TSSHLinuxConfRWClass(TSettings* Settings, std::string Remote, std::string NewName);

  // The remote names carry the --root-path prefix of the moment.
  std::string RemoteName() const { return DevicePath(FRemote); }
  std::string NewName() const { return DevicePath(FNewName); }
  std::string TempName() const { return NewName() + ".tmp"; }

  // Downloads the remote name into the local file.
  std::string Read();
  // Uploads the local file to the temporary name.
  std::string Write();
  void ActivateOnDevice() override;

 protected:
  void UploadDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                  int ExitCode) override;

 private:
  std::string FRemote;
  std::string FNewName;
};

class TKXPLinuxConf : public TSSHLinuxConfRWClass {
 public:
  explicit TKXPLinuxConf(TSettings* Settings = nullptr)
      : TSSHLinuxConfRWClass(Settings, "/usr/local/etc/sorvo/setup.tar.xz",
                             "/usr/local/etc/sorvo/setup.new.tar.xz") {}
};

class TXDevBinConf : public TSSHLinuxConfRWClass {
 public:
  explicit TXDevBinConf(TSettings* Settings = nullptr)
      : TSSHLinuxConfRWClass(Settings, "/usr/local/etc/sorvo/kxSetup.bin",
                             "/usr/local/etc/sorvo/kxSetup.bin.new") {}
};

}  // namespace qor
