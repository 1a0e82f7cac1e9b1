#pragma once

// The firmware road and the log road over SSH.
//
// Firmware: a 7z archive, chosen or downloaded over HTTP, is unpacked in the private RW folder
// on a worker, the device's "kxupd.tmp" is made afresh, the archive's "kxupd" folder is copied
// there, and after the user's consent the device moves it to "kxupd" and reboots. Its result
// files are fetched on request.
//
// Logs: the device is asked to pack its logs, watched while it packs, and the archive is
// fetched, checked and saved where the user says.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/downloader.h"
#include "comm/ssh_jobs.h"
#include "formats/archive.h"

namespace qor {

// Bounds of a firmware archive's unpack: a root file system with its packages is well below
// these; an archive beyond them is refused, not unpacked.
TArchiveLimits FirmwareArchiveLimits();

// A download's error as step 17 shows it: CR LF as blanks, and beyond 35 characters the first 30
// and "..".
std::string ShortDownloadError(std::string_view Text);

class TXDevUpgrade : public TMainLinuxComFileRWClass {
 public:
  explicit TXDevUpgrade(TSettings* Settings = nullptr);
  ~TXDevUpgrade() override;

  // The lines of the device's "res.txt" and "err.txt" after GetResult.
  std::vector<std::string> ResultLines;
  std::vector<std::string> ErrorLines;
  // A road announced itself: the editor shows its progress with Caption.
  std::function<void(TXDevUpgrade* Sender)> OnUpgradeStart;
  std::string Caption;
  TArchiveLimits Limits = FirmwareArchiveLimits();

  // Where the job reports steps that no console run carries (the HTTP download's end, the
  // unpack); the SSH object takes them over.
  std::function<void(int Step, int State, const std::string& Text)> OnJobStep;
  // The HTTP download's progress; the SSH object shows it (HttpProgress).
  std::function<void(TKXDownloader& Sender)> OnHttpProgress;

  // Unpacks the archive and goes on to the device; announced: OnUpgradeStart first.
  void UploadFirmware(const std::string& File, const std::string& NewCaption, bool Announce);
  // Downloads the archive into GetArchivePath(), then UploadFirmware.
  void DownloadAndUpload(const std::string& Url, const std::string& NewCaption);
  // Fetches the device's result files into a fresh local "kxupd_done" (step 18); OnDone follows.
  void GetResult();
  // Ends the download, the unpack and every run of the job.
  void Stop();
  // "kxupd.tmp" becomes "kxupd" and the device is flagged to reboot.
  void ActivateOnDevice() override;

  TKXDownloader& Downloader() { return *FDownloader; }
  std::string GetArchivePath() const;
  std::string LocalUpdateFolder() const;
  std::string LocalResultFolder() const;
  const std::string& ArchiveFile() const { return FArchiveFile; }
  bool ExtractRunning() const;

  static constexpr const char* cTempFolder = "kxupd.tmp";
  static constexpr const char* cUpdateFolder = "kxupd";
  static constexpr const char* cResultFolder = "kxupd_done";
  static constexpr const char* cArchiveName = "FWupd.7z";
  // A result file is a few lines; more is not read.
  static constexpr std::uint64_t cMaxResultFile = std::uint64_t{1} << 20;

 private:
  class TExtractThread;
  struct TExtractShared;

  void MakeDownloader();
  // pscp with -r (an upload of folders) or -unsafe (remote wildcards), the sources, the target.
  TSshCommand CopyCommand(std::vector<std::string> Sources, const std::string& Target,
                          bool Unsafe) const;
  void NotifyStart();
  void ClearLocalFolders();
  void ExtractArchive();
  void ExtractOutput(const std::string& Line);
  void ExtractEnded(int ExitCode, const std::string& Error);
  void StopExtract();
  void PrepareDevice();
  void PrepareDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                   int ExitCode);
  void UploadFolder();
  void HttpDownloadDone();
  void ResultDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text, int ExitCode);
  void JobStep(int Step, int State, const std::string& Text = {});

  std::unique_ptr<TKXDownloader> FDownloader;
  std::unique_ptr<TExtractThread> FExtract;
  std::shared_ptr<TExtractShared> FExtractShared;
  std::string FArchiveFile;
};

class TKXPLogs : public TMainLinuxComFileRWClass {
 public:
  explicit TKXPLogs(TSettings* Settings = nullptr);
  ~TKXPLogs() override;

  // Asks the device to pack its logs (step 7), then WaitForPacking.
  void GetLogs();
  // Watches the packing (step 8), then DownloadArchive.
  void WaitForPacking();
  // Fetches the archive (step 3).
  void DownloadArchive();
  // Copies the fetched archive to File; an existing File is replaced only when Overwrite is 1.
  // False with Error set when nothing was saved; the target is then as it was.
  bool SaveTo(const std::string& File, int Overwrite, std::string* Error = nullptr);
  void Stop();

  std::string LocalArchive() const;
  std::string RemoteArchive() const;

  TSshSlot& RequestSlot() { return FRequest; }
  TSshSlot& WaitSlot() { return FWait; }

 private:
  void RequestDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                   int ExitCode);
  void PackingDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                   int ExitCode);

  TSshSlot FRequest;
  TSshSlot FWait;
};

}  // namespace qor
