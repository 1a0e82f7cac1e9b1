#pragma once

// The base of every configuration file format: the bound configuration, the product named by a
// file's header, progress, the file kind, the per-process work folder, the load/save hooks with
// their shareable events, and the temporary special ports of product types 5 and 6.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/constants.h"
#include "foundation/product_conf.h"
#include "foundation/progress.h"
#include "foundation/read_error.h"
#include "foundation/task_events.h"

namespace qor {

class TKXSetupData;
class TFileFormat;
class TFileFormatEventsI;

// Codes of the message event of formats that report line by line.
inline constexpr int cFormatMsgError = 101;      // add to the error list and show
inline constexpr int cFormatMsgWarning = 102;    // add to the error list and show
inline constexpr int cFormatMsgInfo = 103;       // add to the error list
inline constexpr int cFormatMsgQuestion = 104;   // ask OK/Cancel
inline constexpr int cFormatMsgReadStart = 105;  // empty the error list
// The answer to a question that makes the format abandon the operation; any other continues.
inline constexpr int cFormatAnswerCancel = 2;

// What the last read left out because the configuration holds no more.
struct TLeftOut {
  int Ports = 0;
  int Devices = 0;
  int Objects = 0;
  int Formulas = 0;
  // The warnings the read sent about it.
  int Reports = 0;

  bool Any() const { return Ports > 0 || Devices > 0 || Objects > 0 || Formulas > 0; }
};

// Answer starts at 0; a handler of a question sets it.
using TFileFormatMessageEvent =
    std::function<void(TFileFormat* Sender, int Code, const std::string& Text,
                       const std::string& Caption, int& Answer)>;
using TFileFormatNotifyEvent = std::function<void(TFileFormatEventsI* Sender)>;

// The four load/save events; one set may serve several formats at once.
class TFileFormatEvents {
 public:
  TFileFormatNotifyEvent OnBeforeLoad;
  TFileFormatNotifyEvent OnBeforeSave;
  TFileFormatNotifyEvent OnAfterLoad;
  TFileFormatNotifyEvent OnAfterSave;

  void SetOnBeforeLoad(TFileFormatNotifyEvent Handler) { OnBeforeLoad = std::move(Handler); }
  void SetOnBeforeSave(TFileFormatNotifyEvent Handler) { OnBeforeSave = std::move(Handler); }
  void SetOnAfterLoad(TFileFormatNotifyEvent Handler) { OnAfterLoad = std::move(Handler); }
  void SetOnAfterSave(TFileFormatNotifyEvent Handler) { OnAfterSave = std::move(Handler); }
};

class TFileFormatEventsI : public TTaskEventsI {
 public:
  TFileFormatEventsI() = default;
  ~TFileFormatEventsI() override = default;

  using TTaskEventsI::SetEvents;
  // Makes Events (not owned) current; a null set restores the own set.
  void SetEvents(TFileFormatEvents* Events);
  // A bare nullptr cannot say which of the two sets to restore.
  void SetEvents(std::nullptr_t) = delete;
  void SetFileEvents(TFileFormatEvents* Events) { SetEvents(Events); }
  TFileFormatEvents* GetFileEvents() const { return FFileEvents; }
  TFileFormatEvents& OwnFileEvents() { return FOwnFileEvents; }

  // Each runs its hook, then the current set's event (when assigned) with this as sender.
  // Formats call the load pair around a read (the after step also after a failure or an
  // exception) and the save pair around a write.
  void DoBeforeLoad();
  void DoBeforeSave();
  void DoAfterLoad();
  void DoAfterSave();

 protected:
  virtual void BeforeLoad() {}
  virtual void BeforeSave() {}
  virtual void AfterLoad() {}
  virtual void AfterSave() {}

 private:
  TFileFormatEvents FOwnFileEvents;
  TFileFormatEvents* FFileEvents = &FOwnFileEvents;
};

// The private per-process work folder: made on first request as Root + "RW/g<pid>-XXXXXX/"
// (mode 0700) and removed with its contents when the owner ends (the process-wide one at exit).
class TProcessWorkFolder {
 public:
  // Root empty: the program's temporary folder.
  explicit TProcessWorkFolder(std::string Root = {});
  ~TProcessWorkFolder();
  TProcessWorkFolder(const TProcessWorkFolder&) = delete;
  TProcessWorkFolder& operator=(const TProcessWorkFolder&) = delete;

  // The owner the formats use.
  static TProcessWorkFolder& Instance();

  // Removes a folder already made; the next Path makes one below the new root.
  void SetRoot(std::string Root);
  // With a trailing "/"; made when missing; empty when it cannot be made.
  std::string Path();
  // The folder made by this owner, or empty when none is made.
  std::string Current() const;
  // Deletes the folder made by this owner (only that folder, only from the process that made
  // it); the next Path makes a new one.
  void Remove();

 private:
  void RemoveLocked();

  mutable std::mutex FMutex;
  std::string FRoot;
  std::string FPath;
  int FOwnerPid = 0;
};

// Keeps the error of its last read (LastError): the one that made it answer false, else the
// first problem it reported.
class TFileFormat : public TFileFormatEventsI, public TReadErrorKeeper {
 public:
  TFileFormat();
  ~TFileFormat() override;

  // Binds the configuration (not owned) that is read or written; null unbinds.
  virtual void SetSetupData(TKXSetupData* Setup);
  // Reads only what identifies the file (its product) into the file product settings.
  virtual bool ReadFileInfo(const std::string& FileName);
  virtual bool SaveToFile(const std::string& FileName);
  // Clears the configuration and reads the file into it. The base only empties the file
  // product settings and answers false, leaving the configuration untouched.
  virtual bool LoadFromFile(const std::string& FileName);

  TKXSetupData* GetSetupData() const { return FSetupData; }
  TProgressUpdater& GetProgress() { return FProgress; }
  // The product found in the last file header read.
  TProductConfSettings& GetFileProductSettings() { return FFileProductSettings; }
  const std::string& GetFormatName() const { return FFormatName; }
  uint8_t GetKind() const { return FKind; }
  void SetKind(uint8_t Kind) { FKind = Kind; }
  // Of the last read; every read starts with nothing left out.
  const TLeftOut& GetLeftOut() const { return FLeftOut; }
  // What the last read found missing of what the file's writer always writes (a section, a
  // row, a member), one warning each: such a file was cut, and what was read is not all of it.
  const std::vector<std::string>& GetMissingParts() const { return FMissingParts; }

  // "g" and the process id.
  const std::string& GetWorkFolderName() const { return FWorkFolderName; }
  // The process's private work folder with a trailing "/", made on first request; empty when
  // it cannot be made.
  std::string GetWorkFolder() const;

  // The special ports entered by the last BeforeSave, or to be adopted after the current load.
  bool IsGprsPortAdded() const { return FGprsPortAdded; }
  bool IsIoModulePortAdded() const { return FIoModulePortAdded; }

  void SetOnMessage(TFileFormatMessageEvent Handler) { FOnMessage = std::move(Handler); }
  const TFileFormatMessageEvent& GetOnMessage() const { return FOnMessage; }

 protected:
  void BeforeLoad() override;
  void BeforeSave() override;
  void AfterLoad() override;
  void AfterSave() override;

  void SetFormatName(std::string Name) { FFormatName = std::move(Name); }
  // Fires the message event; the answer (0 without a handler) is returned.
  int DoMessage(int Code, const std::string& Text, const std::string& Caption = {});
  // Keeps the error (Ends: the read stops with it) and sends it as message 101.
  void ReportReadError(TReadError Error, bool Ends, const std::string& Caption = {});
  // Keeps a missing part another message named; Report also sends it as a warning.
  void NoteMissingPart(const std::string& Text) { FMissingParts.push_back(Text); }
  void ReportMissingPart(const std::string& Text, const std::string& Caption = {});
  // Product type 5 or 6 of the bound configuration.
  bool HasSpecialPorts() const;

  TProgressUpdater FProgress;
  TKXSetupData* FSetupData = nullptr;
  TProductConfSettings FFileProductSettings;
  std::string FWorkFolderName;
  std::string FFormatName = "TFileFormat";
  bool FGprsPortAdded = false;
  bool FIoModulePortAdded = false;
  uint8_t FKind = cFileKindNone;
  TFileFormatMessageEvent FOnMessage;
  TLeftOut FLeftOut;
  std::vector<std::string> FMissingParts;
};

}  // namespace qor
