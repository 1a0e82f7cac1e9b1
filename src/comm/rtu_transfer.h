#pragma once

// The RTU module editor's parameter transfer over the IEC master link. The editor's texts are
// encoded into the module parameter image, a read or write request for a controller goes into
// the channel table, and a one-second timer watches for the master thread to finish it. A full
// write is a sequence of steps: the module's sections, the common section, then command 1 to
// the controller. Main thread only; the master thread sees only the image and the table, each
// behind its guard.

#include <cstdint>
#include <string>

#include "comm/iec_channels.h"
#include "comm/rtu_params.h"
#include "foundation/main_thread.h"

namespace qor {

// What the transfer needs of the editor: the module's texts and the window's answers.
class TRTUTransferHost {
 public:
  virtual ~TRTUTransferHost() = default;

  // The module kind the editor is set for (cRTUKindDI ...), and the kind and major version
  // recorded from a version text or word.
  virtual int ModuleKind() const = 0;
  virtual int RecordedKind() const = 0;
  virtual int RecordedMajorVersion() const = 0;
  virtual void SetRecorded(int Kind, int MajorVersion) = 0;
  // Common text slots 0..15.
  virtual std::string CommonText(int Slot) const = 0;
  virtual void SetCommonText(int Slot, const std::string& Text) = 0;
  // Data rows from 1, parameter columns from 1 (0 the row number). A cell reads as files and
  // transfers see it: the second input of a pair gives the first input's texts.
  virtual int DataRows(TRTUSection Section) const = 0;
  virtual std::string ParamCell(TRTUSection Section, int Row, int Column) const = 0;
  virtual void SetCell(TRTUSection Section, int Row, int Column, const std::string& Text) = 0;
  virtual char DecimalSeparator() const { return '.'; }

  // The panel shows the common texts (it may lay the module out anew by the version).
  virtual void CommonToControls() = 0;
  // After a read filled the grids: the analog columns by version, and after a complete read
  // the pairs of digital inputs.
  virtual void UpdateAnalogColumns() = 0;
  virtual void UpdateDoubleInputs() = 0;
  virtual void SetMessage(const std::string& Text) = 0;
  virtual void SetProgress(int Percent) = 0;
  // Yes or No.
  virtual bool Confirm(const std::string& Question) = 0;
};

class TRTUTransfer {
 public:
  enum TWriteStep : uint8_t { cStepNone, cStepAI, cStepDI, cStepDO };
  // ImageToGrids results.
  static constexpr int cReadComplete = 0;
  static constexpr int cReadIncomplete = 1;
  static constexpr int cReadWrongModule = 2;

  // The timer runs on Service (the process-wide main thread when none is given).
  explicit TRTUTransfer(TRTUTransferHost& Host, TIecTables& Tables = IecChannels(),
                        TRTUParamImage& Image = RTUParamImage(),
                        TMainThreadService* Service = nullptr);
  ~TRTUTransfer();
  TRTUTransfer(const TRTUTransfer&) = delete;
  TRTUTransfer& operator=(const TRTUTransfer&) = delete;

  // The module's rows, parameters and addresses go into the image, and its first write step is
  // chosen.
  void ConfigureModule(int Kind, int MajorVersion);

  // The hidden controller field; "1" at the start.
  void SetControllerText(std::string Text) { FControllerText = std::move(Text); }
  const std::string& ControllerText() const { return FControllerText; }
  // The number in the field, or -1 after "No controller no.!".
  int ControllerNumber();
  // Some controller record carries the field's number (the field turns white, else red).
  bool ControllerKnown();

  // Toolbar: read, write (the whole sequence), interrupt; commands 1..5 to the controller.
  void StartRead();
  void WriteCommand();
  void Interrupt();
  void SendCommand(int Code);
  // A common-section write with the question ("Load to controller").
  void StartCommonWrite(bool Ask = true);
  void StartModuleWrite(bool Ask);
  void NextWriteStep();
  // The window is shown: a sequence that was running is forgotten, not its current step.
  void Shown();
  // The master thread has the last common word: the panel fills while the read goes on.
  void CommonArrived();

  // The one-second timer's work, for the timer and for tests.
  void Tick();
  void ResetRequest();
  int ImageToGrids();
  // False when a common word was not received; slots of the words missing stay as they were.
  bool ImageToCommon();
  bool AllConfirmed();

  bool ReadPending() const { return FReadPending; }
  bool WritePending() const { return FWritePending; }
  uint16_t ReadCountdown() const { return FReadCountdown; }
  uint16_t WriteCountdown() const { return FWriteCountdown; }
  TWriteStep WriteStep() const { return FWriteStep; }
  bool SequenceRunning() const { return FSequenceRunning; }
  bool CommonStepDue() const { return FCommonDue; }
  bool CommandDue() const { return FCommandDue; }
  int TargetChannel() const { return FTargetChannel; }
  int TargetRecord() const { return FTargetRecord; }

 private:
  enum TAnswer : uint8_t { cAnswerNone, cAnswerYes, cAnswerNo };

  bool CanStartTransfer();
  bool FindTarget(int Number);
  void PostRequest(bool Write);
  bool PostModuleWrite();
  bool PostCommonWrite();
  bool AskOverwrite(bool Ask);
  bool TargetDone();
  void Refuse(TRTUSection Section, int Row, int Column, const std::string& Text,
              TRTUEncoded::TStatus Status);

  TRTUTransferHost& FHost;
  TIecTables& FTables;
  TRTUParamImage& FImage;
  TMainThreadService* FService;
  TMainThreadService::TTimerId FTimer = 0;

  std::string FControllerText = "1";
  bool FReadPending = false;
  bool FWritePending = false;
  uint16_t FReadCountdown = 0;
  uint16_t FWriteCountdown = 0;
  TWriteStep FWriteStep = cStepNone;
  bool FSequenceRunning = false;
  bool FCommonDue = false;
  bool FCommandDue = false;
  TAnswer FAnswer = cAnswerNone;
  bool FModuleWriteAsked = false;
  bool FCommonWriteAsked = false;
  int FRequestChannel = 0;
  int FTargetChannel = 0;
  int FTargetRecord = 0;
};

}  // namespace qor
