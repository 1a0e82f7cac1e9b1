#pragma once

// The RTU module editor's parameter transfer over the IEC master link. The editor's texts are
// encoded into the module parameter image, a read or write request for a controller goes into
// the channel table, and a one-second timer watches for the master thread to finish it. A full
// write is a sequence of steps: the module's sections, the common section, then command 1 to
// the controller. Main thread only; the owner calls Tick every second. The master thread sees
// only the image and the table, each behind its guard.

#include <cstdint>
#include <string>

#include "comm/iec_channels.h"
#include "comm/rtu_params.h"
#include "formats/rtu_module_csv.h"

namespace qor {

// What the transfer needs of the editor's window.
class TRTUTransferHost {
 public:
  virtual ~TRTUTransferHost() = default;

  virtual char DecimalSeparator() const { return '.'; }
  // The panel shows the module's common texts; it lays the module out anew when the version
  // asks for it (ConfigureModule).
  virtual void CommonToControls() = 0;
  // A read changed the module's cells: the grids show them, their analog columns by version.
  virtual void GridsFilled() = 0;
  // After a complete read: the pairs of digital inputs.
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

  // Module: the editor's texts, which writes encode and reads fill.
  TRTUTransfer(TRTUModuleData& Module, TRTUTransferHost& Host, TIecTables& Tables = IecChannels(),
               TRTUParamImage& Image = RTUParamImage());
  TRTUTransfer(const TRTUTransfer&) = delete;
  TRTUTransfer& operator=(const TRTUTransfer&) = delete;

  // The module's rows, parameters and addresses (of its selected kind and major version) go
  // into the image, and its first write step is chosen.
  void ConfigureModule();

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

  // The one-second timer's work. With SecondPassed false it only looks at the link (a result,
  // a refusal, an answered question) and counts no second of the time-out down.
  void Tick(bool SecondPassed = true);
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
  // The cause of a negative confirmation of the request; 0 while none came.
  uint8_t TargetRefusal();
  // A data row's cell (rows from 1) as files and transfers see it; empty beyond the table.
  std::string ParamCell(TRTUSection Section, int Row, int Column) const;
  void Refuse(TRTUSection Section, int Row, int Column, const std::string& Text,
              TRTUEncoded::TStatus Status);
  void Refuse(TRTUSection Section, int Row, int Column, const std::string& Text,
              const std::string& Why);
  // A text the module word takes but the field's check refuses (read from a file as it stood)
  // stops the write as well, unless it is the module's own text for the word.
  bool Checked(TRTUSection Section, int Row, int Column, const std::string& Text);

  TRTUModuleData& FModule;
  TRTUTransferHost& FHost;
  TIecTables& FTables;
  TRTUParamImage& FImage;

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
