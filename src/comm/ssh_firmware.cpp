/*
 * Runs two chains of steps against a device: one brings a firmware archive to it, the other
 * fetches its packed logs. The Done handler of a console step starts the next step on exit code 0
 * and then passes the end on through DoThreadDone. The unpack has no console run: a worker thread
 * does it and reaches the job only through calls posted to the main thread, guarded by a shared
 * block. A stopped step ends with -1, so its handler starts nothing further. Moving the firmware
 * into place is left to ActivateOnDevice, which the chain does not call itself.
 */
#include "comm/ssh_firmware.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "foundation/file_io.h"
#include "foundation/folders.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"

namespace qor {

namespace {

constexpr int cOutputText = 1;

// A text that ends in a line break leaves one empty piece after the split, and only that one is
// dropped: "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and an empty line.
std::vector<std::string> TextLines(const std::string& Text) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitDelimited(ReplaceAll(Text, "\r\n", "\n"), '\n')) {
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

TArchiveLimits FirmwareArchiveLimits() {
  TArchiveLimits limits;
  limits.MaxTotalSize = uint64_t{1} << 30;
  limits.MaxEntries = 20000;
  limits.MaxDepth = 32;
  return limits;
}

// The cut comes before the line breaks are replaced. A text of 35 characters stays whole; one of
// 36 becomes its first 30 and "..", 32 in all.
std::string ShortDownloadError(std::string_view Text) {
  std::string text(Text);
  if (text.size() > 35) text = text.substr(0, 30) + "..";
  return ReplaceAll(text, "\r\n", " ");
}

// ---------------------------------------------------------------------------------------------

// What the unpack shares with the job: the posted calls reach the job only while Job is set.
struct TXDevUpgrade::TExtractShared {
  // Atomic because the main thread sets it while the worker reads it; the other two fields need no
  // lock as long as only the main thread touches them.
  std::atomic<bool> Stop{false};
  TXDevUpgrade* Job = nullptr;  // main thread only
  bool Ended = false;           // main thread only
};

// Unpacks the archive into the staging folder and renames its update folder to the target. It
// works on its own copies of the paths and limits, so the worker reads no field of the job.
class TXDevUpgrade::TExtractThread : public TThread {
 public:
  TExtractThread(std::string Archive, std::string Staging, std::string Target,
                 TArchiveLimits Limits, std::shared_ptr<TExtractShared> Shared)
      : TThread("TExtractThread"),
        FArchive(std::move(Archive)),
        FStaging(std::move(Staging)),
        FTarget(std::move(Target)),
        FLimits(Limits),
        FShared(std::move(Shared)) {}
  // The wait has to happen in this destructor: Execute uses the members declared here, which are
  // gone once the base destructor runs. Raising the flag first keeps the wait short.
  ~TExtractThread() override {
    FShared->Stop = true;
    TerminateAndWait();
  }

 protected:
  void Execute() override {
    TUnpackWatch watch;
    watch.Stop = &FShared->Stop;
    watch.OnEntry = [this](const std::string& relative) { Post("- " + relative, false, 0, {}); };
    std::string error;
    bool ok = Unpack7z(FArchive, FStaging, FLimits, error, watch);
    if (ok) {
      // Only the archive's "kxupd" goes on; nothing else it holds leaves the staging folder.
      const std::string unpacked = FStaging + cUpdateFolder;
      // lstat does not follow links, so a link named "kxupd" is refused like a missing folder. The
      // rename stays inside the RW folder, and it fails on a target that still holds files, which
      // is why UploadFirmware clears the local folders first.
      struct stat st {};
      if (lstat(unpacked.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = fmt::format("\"{}\" holds no folder \"{}\"", FArchive, cUpdateFolder);
        ok = false;
      } else if (std::rename(unpacked.c_str(), FTarget.c_str()) != 0) {
        error = fmt::format("\"{}\" cannot be made: {}", FTarget, std::strerror(errno));
        ok = false;
      }
    }
    // A stop outranks the result: -1 is stopped, 0 is done and 2 is failed. If the flag rises just
    // after a successful rename, the code is still -1 and nothing goes on to the device.
    const int code = FShared->Stop.load() ? -1 : ok ? 0 : 2;
    Post({}, true, code, ok ? std::string() : error);
  }

 private:
  // The posted call holds the shared block and not the thread, so it may still run after the
  // thread object was freed; it then finds Job null or Ended set and does nothing.
  void Post(std::string Line, bool End, int Code, std::string Error) {
    MainThreadLink().Post(
        [shared = FShared, line = std::move(Line), End, Code, error = std::move(Error)] {
          TXDevUpgrade* job = shared->Job;
          if (!job || shared->Ended) return;
          if (!End) {
            job->ExtractOutput(line);
            return;
          }
          // Set before the job is told, so that ExtractRunning is already false in whatever
          // ExtractEnded sets off, and a stop from there reports no second end.
          shared->Ended = true;
          job->ExtractEnded(Code, error);
        });
  }

  const std::string FArchive;
  const std::string FStaging;
  const std::string FTarget;
  const TArchiveLimits FLimits;
  const std::shared_ptr<TExtractShared> FShared;
};

TXDevUpgrade::TXDevUpgrade(TSettings* Settings) : TMainLinuxComFileRWClass(Settings) {
  MakeDownloader();
}

TXDevUpgrade::~TXDevUpgrade() {
  // Job is cleared first so that calls already posted find no job; only then does the reset wait
  // for the worker.
  if (FExtractShared) FExtractShared->Job = nullptr;
  FExtract.reset();
  FDownloader.reset();
}

void TXDevUpgrade::MakeDownloader() {
  // The download options are taken from the settings at this moment; later changes count only for
  // the next downloader, which Stop makes after cancelling a running download.
  FDownloader = std::make_unique<TKXDownloader>(
      GetSettings() ? DownloadOptionsFromSettings(GetSettings()->Options) : TKXDownloadOptions{});
  FDownloader->SetOnProgress([this](TKXDownloader& sender) {
    if (OnHttpProgress) OnHttpProgress(sender);
  });
  FDownloader->SetOnDone([this](TKXDownloader&) { HttpDownloadDone(); });
}

std::string TXDevUpgrade::GetArchivePath() const {
  return FolderRW() + cArchiveName;
}

std::string TXDevUpgrade::LocalUpdateFolder() const {
  return FolderRW() + cUpdateFolder;
}

std::string TXDevUpgrade::LocalResultFolder() const {
  return FolderRW() + cResultFolder;
}

// Stays true after the worker has finished until its last call was handled on the main thread.
bool TXDevUpgrade::ExtractRunning() const {
  return FExtractShared && !FExtractShared->Ended;
}

void TXDevUpgrade::JobStep(int Step, int State, const std::string& Text) {
  if (OnJobStep) OnJobStep(Step, State, Text);
}

void TXDevUpgrade::NotifyStart() {
  if (OnUpgradeStart) OnUpgradeStart(this);
}

void TXDevUpgrade::UploadFirmware(const std::string& File, const std::string& NewCaption,
                                  bool Announce) {
  // The old road ends first, so that its end is not shown as a step of the new one.
  Stop();
  // A download has announced the road already, so HttpDownloadDone comes here with Announce false
  // and the caption is left alone.
  if (Announce) {
    Caption = NewCaption;
    NotifyStart();
  }
  FArchiveFile = File;
  // Removes only the update and result folders. A downloaded archive lies beside them in the RW
  // folder and must survive this, as it is unpacked next.
  ClearLocalFolders();
  ExtractArchive();
}

void TXDevUpgrade::DownloadAndUpload(const std::string& Url, const std::string& NewCaption) {
  Stop();
  Caption = NewCaption;
  NotifyStart();
  // An older archive must be gone before the download starts, or HttpDownloadDone could find it
  // and take it for the new one.
  std::remove(GetArchivePath().c_str());
  FDownloader->DownloadToFile(Url, GetArchivePath());
}

void TXDevUpgrade::HttpDownloadDone() {
  // Only a successful download that left a regular file goes on to the unpack. In the other cases
  // the chain ends here and the device is not touched.
  struct stat st {};
  if (!FDownloader->Success() || ::lstat(GetArchivePath().c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return;
  }
  UploadFirmware(GetArchivePath(), Caption, false);
}

void TXDevUpgrade::Stop() {
  if (FDownloader->Running()) {
    // A new downloader: the old one's last reports would reach the next road.
    FDownloader.reset();
    MakeDownloader();
    // The download has no console run whose end could be reported, so its cancel is shown as a
    // failed step.
    JobStep(cStepDownloadHttp, cStateFailed, "Canceled");
  }
  StopExtract();
  StopThreads();
}

void TXDevUpgrade::ClearLocalFolders() {
  for (const std::string& folder : {LocalUpdateFolder(), LocalResultFolder()}) {
    DeleteFolder(folder, true);
  }
}

void TXDevUpgrade::ExtractArchive() {
  const std::string staging = FolderRW() + "unpack/";
  DeleteFolder(staging, true);
  if (FolderRW().empty() || !ForceFolder(staging)) {
    Log(fmt::format("The folder \"{}\" cannot be made", staging));
    ExtractEnded(2, {});
    return;
  }
  Log(fmt::format("Extract \"{}\"", FArchiveFile));
  // Each unpack gets its own block. Late calls of an earlier unpack hold the earlier block, so
  // they cannot be taken for calls of this one.
  FExtractShared = std::make_shared<TExtractShared>();
  FExtractShared->Job = this;
  FExtract = std::make_unique<TExtractThread>(FArchiveFile, staging, LocalUpdateFolder(), Limits,
                                              FExtractShared);
  JobStep(cStepExtract, cStateRunning);
  FExtract->Start();
}

void TXDevUpgrade::ExtractOutput(const std::string& Line) {
  DoThreadOutput(nullptr, Line + "\r\n", cOutputText);
  JobStep(cStepExtract, cStateRunning);
}

void TXDevUpgrade::StopExtract() {
  if (!FExtractShared) return;
  const std::shared_ptr<TExtractShared> shared = FExtractShared;
  // Its last calls are dropped: the stop reports the end itself.
  shared->Job = nullptr;
  // Unpack7z was given the address of this flag. WaitFor then blocks the main thread until the
  // worker has returned.
  shared->Stop = true;
  if (FExtract) {
    if (!shared->Ended) EmitOutput("Stop extract");
    FExtract->WaitFor();
  }
  FExtract.reset();
  // The worker may have posted its end without the main thread having handled it. That call is now
  // dropped because Job is null, so the end is reported from here, once, with -1.
  if (!shared->Ended) {
    shared->Ended = true;
    ExtractEnded(-1, {});
  }
}

void TXDevUpgrade::ExtractEnded(int ExitCode, const std::string& Error) {
  DeleteFolder(FolderRW() + "unpack/", true);
  if (ExitCode != 0 && !Error.empty()) Log(Error);
  // The unpack ran no tool, so a run that is already ended is made up to carry the step number to
  // the listeners.
  auto run = std::make_shared<TSshRun>(cStepExtract, GetUserAtHost(), this);
  run->Ended = true;
  // The next step is started before this end is passed on, so a listener that hears of the end
  // finds the chain already moving. PrepareDone, RequestDone and PackingDone keep the same order.
  if (ExitCode == 0) PrepareDevice();
  DoThreadDone(run, nullptr, {}, ExitCode);
}

void TXDevUpgrade::PrepareDevice() {
  MD5OK = 0;
  TSshRunHandlers handlers;
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { PrepareDone(run, thread, text, code); };
  // The names are relative to the login folder and carry no root path, hence PlainCommand and not
  // DeviceCommand. The ";" makes the exit code that of mkdir, so 0 means that "kxupd.tmp" was
  // made. The run takes the verify slot, and a checksum check started there would end it.
  RunTool(VerifySlot(), PlainCommand("rm -Rf kxupd kxupd_done kxupd.tmp ; mkdir kxupd.tmp"),
          cStepPrepare, std::move(handlers));
}

void TXDevUpgrade::PrepareDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                               int ExitCode) {
  if (ExitCode == 0) UploadFolder();
  DoThreadDone(Run, Thread, Text, ExitCode);
}

TSshCommand TXDevUpgrade::CopyCommand(std::vector<std::string> Sources, const std::string& Target,
                                      bool Unsafe) const {
  TSshCommand cmd;
  cmd.Program = GetSettings() ? GetSettings()->PscpPath : std::string();
  // Only the connection is checked, not the root path, since the callers pass device names
  // relative to the login folder.
  cmd.Error = CheckConnection();
  if (cmd.Error.empty() && cmd.Program.empty()) cmd.Error = "pscp was not found";
  cmd.Arguments = {"-scp", "-v", Unsafe ? "-unsafe" : "-r"};
  for (auto& item : SessionOption()) cmd.Arguments.push_back(std::move(item));
  for (auto& item : PasswordOption(cmd.Error.empty() ? &cmd.Error : nullptr)) {
    cmd.Arguments.push_back(std::move(item));
  }
  for (auto& source : Sources) cmd.Arguments.push_back(std::move(source));
  cmd.Arguments.push_back(Target);
  return cmd;
}

void TXDevUpgrade::UploadFolder() {
  // The folder's contents, as a shell would expand "kxupd/*": no shell runs here.
  std::vector<std::string> sources;
  std::error_code ec;
  // With ec given, an unreadable folder yields no entries instead of throwing, and is then refused
  // below as empty. Names that begin with a dot are left out, as "*" would leave them out.
  for (const auto& entry : std::filesystem::directory_iterator(LocalUpdateFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(".")) sources.push_back(entry.path().string());
  }
  // The order of directory entries is unspecified; sorting gives the same command line for the
  // same folder.
  std::sort(sources.begin(), sources.end());
  // Asked before the list is moved into CopyCommand, after which its content can no longer be
  // relied on.
  const bool empty = sources.empty();
  TSshCommand cmd = CopyCommand(std::move(sources), GetUserAtHost() + ":" + cTempFolder, false);
  if (cmd.Error.empty() && empty) {
    cmd.Error = fmt::format("The folder \"{}\" is empty", LocalUpdateFolder());
  }
  RunTool(UploadSlot(), cmd, cStepUpload);
}

void TXDevUpgrade::ActivateOnDevice() {
  // With an empty root path the device runs "mv kxupd.tmp kxupd && touch
  // /var/local/sorvo/reboot;".
  MoveAndFlag(cUpdateFolder, "reboot");
}

void TXDevUpgrade::GetResult() {
  // Cleared at the request already, so that the lines of an earlier fetch are not read as the new
  // result while the copy runs.
  ResultLines.clear();
  ErrorLines.clear();
  const std::string folder = LocalResultFolder();
  DeleteFolder(folder, true);
  // Fresh and private: the device names the files it sends.
  TSshCommand cmd = CopyCommand({GetUserAtHost() + ":" + cResultFolder + "/*.txt"}, folder, true);
  // mkdir fails when the name still exists, so a folder that could not be deleted stops the fetch
  // instead of mixing old files with new ones.
  if (cmd.Error.empty() && (FolderRW().empty() || ::mkdir(folder.c_str(), 0700) != 0)) {
    cmd.Error = fmt::format("The folder \"{}\" cannot be made", folder);
  }
  TSshRunHandlers handlers;
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { ResultDone(run, thread, text, code); };
  if (RunTool(DownloadSlot(), cmd, cStepFirmwareResults, std::move(handlers)).empty()) {
    // Whoever waits for the result hears of the refusal as of a failed fetch.
    auto run = std::make_shared<TSshRun>(cStepFirmwareResults, GetUserAtHost(), this);
    run->Ended = true;
    ResultDone(run, nullptr, {}, 1);
  }
}

void TXDevUpgrade::ResultDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                              int ExitCode) {
  ResultLines.clear();
  ErrorLines.clear();
  if (ExitCode == 0) {
    const std::string folder = LocalResultFolder() + "/";
    for (auto [name, lines] : {std::pair{"res.txt", &ResultLines}, {"err.txt", &ErrorLines}}) {
      // A missing file is normal and leaves its list empty without a message; another failure to
      // read is logged. Neither changes the exit code passed on below.
      TFileReadResult file = ReadRegularFile(folder + name, cMaxResultFile, false);
      if (file.Ok()) {
        *lines = TextLines(file.Text);
      } else if (file.Status != TFileReadResult::frMissing) {
        Log(file.Message);
      }
    }
  }
  DoThreadDone(Run, Thread, Text, ExitCode);
}

// ---------------------------------------------------------------------------------------------

TKXPLogs::TKXPLogs(TSettings* Settings) : TMainLinuxComFileRWClass(Settings) {
  // Registered slots are the ones OwnsThread and AbandonRuns look through; without this the job
  // would not recognise the threads of these two.
  AddSlot(FRequest);
  AddSlot(FWait);
}

TKXPLogs::~TKXPLogs() {
  // The base destructor abandons only its own four slots, and these two are destroyed before it
  // runs.
  FRequest.Abandon();
  FWait.Abandon();
}

std::string TKXPLogs::LocalArchive() const {
  return FolderRW() + "dravik_kx.tar.gz";
}

std::string TKXPLogs::RemoteArchive() const {
  return DevicePath("/var/log/sorvo_kx.tar.gz");
}

void TKXPLogs::GetLogs() {
  TSshRunHandlers handlers;
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { RequestDone(run, thread, text, code); };
  // The old "done_pack_logs" is removed before the request file is touched. In the other order the
  // wait could end at once on the mark of an earlier packing.
  RunTool(FRequest,
          DeviceCommand(fmt::format(
              "cd {0}/var/log/;n=0;f=sorvo_kx.tar.gz;fdone={0}/var/local/sorvo/done_pack_logs;rm "
              "-f $fdone;touch {0}/var/local/sorvo/pack_logs",
              GetRootPath())),
          cStepCmd, std::move(handlers));
}

void TKXPLogs::RequestDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                           int ExitCode) {
  if (ExitCode == 0) WaitForPacking();
  DoThreadDone(Run, Thread, Text, ExitCode);
}

void TKXPLogs::WaitForPacking() {
  // The loop waits for "done_pack_logs", one second a round, for at most 500 rounds, a little over
  // eight minutes. A round prints "FS" and the archive's size once the archive exists, and before
  // that the round's number: "Packing 3" in the fourth round, as n starts at 0. The checksum and
  // final size are printed only when both the mark and the archive are there.
  TSshRunHandlers handlers;
  handlers.Done = [this](const TSshRunPtr& run, TDosThread* thread, const std::string& text,
                         int code) { PackingDone(run, thread, text, code); };
  // Without a terminal, ending plink (a cancel) sends the device no hang-up: the loop says
  // something every round and ends at the first line the closed session refuses, as the
  // keep-alive's does.
  RunTool(FWait,
          DeviceCommand(fmt::format(
              "cd {0}/var/log/;n=0;f=sorvo_kx.tar.gz;fdone={0}/var/local/sorvo/done_pack_logs;"
              "while (test ! -e $fdone && test $n -lt 500);do (test -e $f && echo FS $(du -k $f)"
              " || echo Packing $n) || exit 1;"
              "let n+=1; sleep 1;done;test -e $fdone && test -e $f&& echo md5 $(md5sum $f) && "
              "echo FS $(du -k $f)|| (test ! $n -lt 600 && echo timeout || (echo failed; exit 1))",
              GetRootPath())),
          cStepRemProgress, std::move(handlers));
}

void TKXPLogs::PackingDone(const TSshRunPtr& Run, TDosThread* Thread, const std::string& Text,
                           int ExitCode) {
  if (ExitCode == 0) DownloadArchive();
  DoThreadDone(Run, Thread, Text, ExitCode);
}

void TKXPLogs::DownloadArchive() {
  Download(LocalArchive(), RemoteArchive());
}

bool TKXPLogs::SaveTo(const std::string& File, int Overwrite, std::string* Error) {
  auto fail = [&](std::string why) {
    if (Error) *Error = std::move(why);
    return false;
  };
  // A log archive is a few megabytes; the bound only keeps a strange file from filling memory.
  constexpr std::uint64_t kMaxArchive = std::uint64_t{1} << 30;
  TFileBytes bytes;
  TFileReadResult source = ReadRegularFileBytes(LocalArchive(), kMaxArchive, bytes, false);
  if (!source.Ok()) return fail(source.Message);
  struct stat st {};
  // lstat also finds a link whose target is missing, so such a name counts as existing. Overwrite
  // values other than 1 all mean that nothing is replaced.
  if (Overwrite != 1 && ::lstat(File.c_str(), &st) == 0) {
    return fail(fmt::format("\"{}\" exists and is not replaced", File));
  }
  // A temporary name beside the target, renamed into place: a failed copy leaves it as it was.
  std::string why;
  if (!WriteFileAtomically(File, bytes.View(), false, &why)) return fail(why);
  return true;
}

void TKXPLogs::Stop() {
  // StopThreads covers only the four slots of the base class, so the two of this class are stopped
  // one by one.
  StopThreads();
  StopThread(FRequest);
  StopThread(FWait);
}

}  // namespace qor
