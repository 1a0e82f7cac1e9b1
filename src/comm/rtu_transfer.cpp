/*
 * Carries an RTU module's parameters between the editor's texts in FModule and the station link. A
 * transfer starts by finding the controller's record, then prepares the shared image and posts a
 * request in the tables; Tick polls that record until it is done, refused or timed out. A read
 * decodes the received words into the texts, while a write encodes and checks the texts first and
 * counts as done once the image marks the sent words as received. The start methods for writes
 * only note an answer, which a later part of Tick turns into a post, so that confirmed steps can
 * follow one another. ConfigureModule has to set the image's row counts and the write step
 * beforehand, as both directions size their loops by them.
 */
#include "comm/rtu_transfer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "foundation/text_utils.h"

namespace qor {

namespace {

// Replaces a clamped row count in ImageToGrids, so it has to stay within the row arrays of the
// image's digital inputs and formulas.
constexpr int cOldDIRows = 20;  // a DI module of major version 4 has 20 inputs

using TRow = TRTUParamImageData::TRow;

// The image's counts are plain numbers used as loop bounds over fixed arrays, so they are clamped
// on each use: -1 gives 0 rows, and a count above Max gives Max.
int Rows(int32_t Count, int Max) {
  return std::clamp<int32_t>(Count, 0, Max);
}
// The same clamp for the words of one row; the limit is the row length that the sections share.
int Width(int32_t Count) {
  return std::clamp<int32_t>(Count, 0, TRTUParamImageData::cRowWords);
}

// Looks only at the first Rows by Width marks and stops at the first one unset. With 0 rows or 0
// words there is nothing to miss and the result is true, so a section of no size counts as
// confirmed.
template <class TMarks>
bool AllMarked(const TMarks& Marks, int Rows, int Width) {
  for (int r = 0; r < Rows; ++r) {
    for (int p = 0; p < Width; ++p) {
      if (!Marks[static_cast<std::size_t>(r)][static_cast<std::size_t>(p)]) return false;
    }
  }
  return true;
}

// Clears whole rows, not just the configured part, so no mark of a larger earlier module survives.
template <class TArray>
void ClearRows(TArray& Rows) {
  for (auto& row : Rows) row.fill(0);
}

// The number in the controller field: its first four characters without their "_".
std::optional<int32_t> FieldNumber(const std::string& Text) {
  // The field may be padded: "12__" becomes "12" and gives 12. Characters from the fifth on are
  // ignored, and a text shorter than four is taken whole.
  std::string text = Text.substr(0, 4);
  std::erase(text, '_');
  return TryStrToInt(text);
}

}  // namespace

TRTUTransfer::TRTUTransfer(TRTUModuleData& Module, TRTUTransferHost& Host, TIecTables& Tables,
                           TRTUParamImage& Image)
    : FModule(Module), FHost(Host), FTables(Tables), FImage(Image) {}

// Has to run again when the selected kind or the major version changes, because the transfers take
// their row counts from the image and not from the layout. For a combined module the write step
// becomes cStepNone, which is the state from which NextWriteStep begins its chain at the analog
// inputs.
void TRTUTransfer::ConfigureModule() {
  const TRTUModuleLayout layout = RTUModuleLayout(FModule.Selected, FModule.MajorVersion);
  FImage.Access([&](TRTUParamImageData& image) {
    image.AIRows = layout.Rows[rtAnalogInputs];
    image.AIParams = layout.AIParams;
    image.DIRows = layout.Rows[rtDigitalInputs];
    image.DIParams = layout.DIParams;
    image.FormulaRows = layout.Rows[rtFormulas];
    image.FormulaWordsPerRow = layout.FormulaWords;
    image.DORows = layout.Rows[rtControls];
    image.DOParams = layout.DOParams;
    image.AIBase = layout.AIBase;
    image.DIBase = layout.DIBase;
    image.DOBase = layout.DOBase;
  });
  switch (FModule.Selected) {
    case rmkDI:
      FWriteStep = cStepDI;
      break;
    case rmkAI:
      FWriteStep = cStepAI;
      break;
    case rmkDO:
      FWriteStep = cStepDO;
      break;
    default:
      FWriteStep = cStepNone;
      break;
  }
}

// --- controller ----------------------------------------------------------------------------

int TRTUTransfer::ControllerNumber() {
  const std::optional<int32_t> number = FieldNumber(FControllerText);
  if (!number || *number < 0) {
    FHost.SetMessage("No controller no.!");
    return -1;
  }
  return *number;
}

// Answers silently, unlike FindTarget, and leaves the current target alone. Channels and records
// count from 1, so index 0 of both arrays is skipped.
bool TRTUTransfer::ControllerKnown() {
  const std::optional<int32_t> number = FieldNumber(FControllerText);
  if (!number || *number <= 0) return false;
  return FTables.Access([&](TIecTableData& data) {
    for (int ch = 1; ch <= cIecChannelCount; ++ch) {
      for (int c = 1; c <= cIecControllerCount; ++c) {
        const TIecController& rec =
            data.Channels[static_cast<std::size_t>(ch)].Controllers[static_cast<std::size_t>(c)];
        if (rec.ControllerNumber == *number) return true;
      }
    }
    return false;
  });
}

// The first record with the number, channels and records in order. Number 0 is the number
// of every empty record, never a controller's.
bool TRTUTransfer::FindTarget(int Number) {
  // The search result leaves the guard as a pair, {0, 0} meaning not found, so the message and the
  // target fields are dealt with after the tables are released. On failure the former target
  // stays.
  const auto [channel, record] = FTables.Access([&](TIecTableData& data) {
    for (int ch = 1; ch <= cIecChannelCount && Number > 0; ++ch) {
      for (int c = 1; c <= cIecControllerCount; ++c) {
        const TIecController& rec =
            data.Channels[static_cast<std::size_t>(ch)].Controllers[static_cast<std::size_t>(c)];
        if (rec.ControllerNumber == Number) return std::pair{ch, c};
      }
    }
    return std::pair{0, 0};
  });
  if (channel == 0) {
    FHost.SetMessage("Control nr." + std::to_string(Number) + " not found");
    return false;
  }
  FTargetChannel = channel;
  FTargetRecord = record;
  return true;
}

// The pending flags are tested first, so a start during a running transfer is turned down without
// a message about the controller field.
bool TRTUTransfer::CanStartTransfer() {
  if (FReadPending || FWritePending) return false;
  return ControllerNumber() >= 1;
}

// --- posting -------------------------------------------------------------------------------

void TRTUTransfer::PostRequest(bool Write) {
  FHost.SetMessage(Write ? "Wait until data is sent" : "Wait until data is read");
  FHost.SetProgress(0);
  // The image first: the thread may take the post as soon as it is marked.
  FImage.Access([&](TRTUParamImageData& image) {
    image.Progress = 0;
    if (!Write) image.ReceivedCount = 0;
    // The marks are cleared for writes as well: AllConfirmed reads the same arrays, and marks left
    // from an earlier read would confirm a write that was never answered.
    image.CommonReceived.fill(0);
    ClearRows(image.AIReceived);
    ClearRows(image.DIReceived);
    ClearRows(image.FormulaReceived);
    ClearRows(image.DOReceived);
    image.ReadPending = !Write;
  });
  // The request flags in the image must already be set by the caller, since the post can be taken
  // at once. The value returned is the time limit, which Tick counts down by one for each second
  // passed.
  const uint16_t countdown = FTables.PostModuleRequest(FTargetChannel, FTargetRecord, Write);
  if (Write) {
    FWritePending = true;
    FWriteCountdown = countdown;
  } else {
    FReadPending = true;
    FReadCountdown = countdown;
  }
  // Kept apart from FTargetChannel because FindTarget can move the target and the write can then
  // be refused by a check before anything is posted; ResetRequest must clear the channel that
  // really carried the request.
  FRequestChannel = FTargetChannel;
}

void TRTUTransfer::StartRead() {
  if (FReadPending || FWritePending) return;
  const int number = ControllerNumber();
  if (number < 0 || !FindTarget(number)) return;
  const TRTUModuleKind kind = FModule.Selected;
  FImage.Access([&](TRTUParamImageData& image) {
    // The common words are part of every read because they bring the version word, from which
    // ImageToGrids learns whether the answering module is of the selected kind. A combined module
    // asks for all three other sections in the same request.
    image.RequestCommon = true;
    image.RequestAI = kind == rmkAI || kind == rmkCombi;
    image.RequestDI = kind == rmkDI || kind == rmkCombi;
    image.RequestDO = kind == rmkDO || kind == rmkCombi;
    image.ExpectedCount = RTUExpectedReadWords(kind);
  });
  PostRequest(false);
}

// Meant for a failed status only: whatever is not cNoWholeNumber is worded as a value that does
// not fit.
void TRTUTransfer::Refuse(TRTUSection Section, int Row, int Column, const std::string& Text,
                          TRTUEncoded::TStatus Status) {
  Refuse(Section, Row, Column, Text,
         Status == TRTUEncoded::cNoWholeNumber ? "is no whole number" : "does not fit the module");
}

// Runs after the encoder has accepted the text, because a word obtained from a text does not prove
// that the text is an acceptable value. For the common section Column is a common word number and
// is turned into its slot; for the others it is the grid column.
bool TRTUTransfer::Checked(TRTUSection Section, int Row, int Column, const std::string& Text) {
  const std::string why =
      Section == TRTUSection::Common
          ? WhyRTUCommonRefusedAsRead(static_cast<TRTUCommonSlot>(RTUCommonSlotOfWord(Column)),
                                      Text)
          : WhyRTUCellRefusedAsRead(RTUTableOf(Section), Column, Text, FHost.DecimalSeparator());
  if (why.empty()) return true;
  Refuse(Section, Row, Column, Text, why);
  return false;
}

// Row is used only outside the common section, so common callers pass 0. A column without a
// caption is named by its number, which keeps the message usable instead of indexing past the
// column list.
void TRTUTransfer::Refuse(TRTUSection Section, int Row, int Column, const std::string& Text,
                          const std::string& Why) {
  std::string where = RTUSectionCaption(Section);
  if (Section == TRTUSection::Common) {
    where += ", " + RTUCommonCaption(Column);
  } else {
    // The number shown in the row, which a second input of a pair takes from the first.
    const TRTUTable table = RTUTableOf(Section);
    const auto& columns = RTUTableInfo(table).Columns;
    where += ", row " + ParamCell(Section, Row, 0) + ", " +
             (static_cast<std::size_t>(Column) < columns.size()
                  ? columns[static_cast<std::size_t>(Column)].Caption
                  : std::to_string(Column));
  }
  FHost.SetMessage(where + ": \"" + Text + "\" " + Why);
}

// Row counts from 1, as the module's rows do, while the table counts from 0. Column 0 is the row's
// shown number, so parameter p is found in column p. A row or column the table lacks gives an
// empty text.
std::string TRTUTransfer::ParamCell(TRTUSection Section, int Row, int Column) const {
  const TRTUTable table = RTUTableOf(Section);
  const auto& rows = FModule.Rows[static_cast<std::size_t>(table)];
  if (Row < 1 || static_cast<std::size_t>(Row) > rows.size()) return {};
  const auto& row = FModule.GetRowText(table, Row - 1);
  return static_cast<std::size_t>(Column) < row.size() ? row[static_cast<std::size_t>(Column)]
                                                       : std::string();
}

// Returns false without posting if one text is refused, and the image then still holds its former
// words. The refusal names the first cell that failed.
bool TRTUTransfer::PostModuleWrite() {
  struct TSizes {
    int AIRows, AIParams, DIRows, DIParams, FormulaRows, FormulaWords, DORows, DOParams;
  };
  // The sizes are copied out so that the encoding, which may show messages through the host, runs
  // without holding the image's guard.
  const TSizes sizes = FImage.Access([](TRTUParamImageData& image) {
    return TSizes{Rows(image.AIRows, TRTUParamImageData::cAIRowsMax),
                  Width(image.AIParams),
                  Rows(image.DIRows, TRTUParamImageData::cDIRowsMax),
                  Width(image.DIParams),
                  Rows(image.FormulaRows, TRTUParamImageData::cFormulaRowsMax),
                  Width(image.FormulaWordsPerRow),
                  Rows(image.DORows, TRTUParamImageData::cDORowsMax),
                  Width(image.DOParams)};
  });
  // Every word is encoded and checked before any reaches the image.
  std::vector<TRow> rows;
  // Filled only for the digital inputs step, which sends inputs and formulas under the one request
  // flag RequestDI.
  std::vector<TRow> formulas;
  const auto encodeRows = [&](TRTUSection Section, int Count, int Params) {
    for (int r = 1; r <= Count; ++r) {
      // The new row starts with zeros, so words beyond Params are written to the image as 0 and
      // not left over from an earlier module.
      TRow& row = rows.emplace_back();
      for (int p = 1; p <= Params; ++p) {
        const std::string text = ParamCell(Section, r, p);
        const TRTUEncoded encoded = EncodeRTUParam(Section, p, text);
        if (!encoded.Ok()) {
          Refuse(Section, r, p, text, encoded.Status);
          return false;
        }
        if (!Checked(Section, r, p, text)) return false;
        row[static_cast<std::size_t>(p - 1)] = encoded.Word;
      }
    }
    return true;
  };
  TRTUSection section = TRTUSection::Common;
  bool ok = true;
  switch (FWriteStep) {
    case cStepAI:
      section = TRTUSection::AnalogInputs;
      ok = encodeRows(section, sizes.AIRows, sizes.AIParams);
      break;
    case cStepDO:
      section = TRTUSection::Controls;
      ok = encodeRows(section, sizes.DORows, sizes.DOParams);
      break;
    case cStepDI: {
      section = TRTUSection::DigitalInputs;
      ok = encodeRows(section, sizes.DIRows, sizes.DIParams);
      // Formula rows need their own loop because a word from the third on is made of two cells,
      // and because the operand count in word 1 decides how strictly the following cells are
      // checked.
      constexpr auto cF = TRTUSection::Formulas;
      for (int r = 1; ok && r <= sizes.FormulaRows; ++r) {
        TRow& row = formulas.emplace_back();
        const std::string operandsText = ParamCell(cF, r, 1);
        const TRTUEncoded operands = EncodeRTUFormulaWord(1, operandsText);
        if (!operands.Ok()) {
          Refuse(cF, r, 1, operandsText, operands.Status);
          ok = false;
          break;
        }
        if (!Checked(cF, r, 1, operandsText)) {
          ok = false;
          break;
        }
        row[0] = operands.Word;
        for (int w = 2; w <= sizes.FormulaWords; ++w) {
          // Word 2 is the first input in column 2, without an operator. From word 3 on each word
          // takes two columns: word 3 has its operator in column 3 and its input in column 4, word
          // 16 has them in columns 29 and 30. ImageToGrids uses the same mapping the other way
          // round.
          const int inputColumn = 2 * w - 2;
          const std::string input = ParamCell(cF, r, inputColumn);
          const std::string op = w >= 3 ? ParamCell(cF, r, inputColumn - 1) : std::string();
          // Inputs beyond the row's operands are not used by the module.
          const TRTUEncoded encoded = EncodeRTUFormulaWord(w, input, op, w - 1 <= operands.Word);
          if (!encoded.Ok()) {
            Refuse(cF, r, inputColumn, input, encoded.Status);
            ok = false;
            break;
          }
          // Word w carries operand w - 1. With 2 operands, words 2 and 3 are checked in full,
          // while word 4 and later ones skip this check and are encoded with InputChecked false,
          // so leftover text there need not stop the write.
          if (w - 1 <= operands.Word && (!Checked(cF, r, inputColumn, input) ||
                                         (w >= 3 && !Checked(cF, r, inputColumn - 1, op)))) {
            ok = false;
            break;
          }
          row[static_cast<std::size_t>(w - 1)] = encoded.Word;
        }
      }
      break;
    }
    case cStepNone:
      return false;
  }
  if (!ok) return false;
  FImage.Access([&](TRTUParamImageData& image) {
    // Exactly one section is marked per module write. AllConfirmed goes by these flags, so a flag
    // left from another exchange would make it wait for marks this write does not bring.
    image.RequestCommon = image.RequestAI = image.RequestDI = image.RequestDO = false;
    switch (section) {
      case TRTUSection::AnalogInputs:
        // The copy stays inside the image's array because the number of encoded rows comes from
        // the clamped count.
        std::copy(rows.begin(), rows.end(), image.AIWords.begin());
        image.RequestAI = true;
        break;
      case TRTUSection::Controls:
        std::copy(rows.begin(), rows.end(), image.DOWords.begin());
        image.RequestDO = true;
        break;
      default:
        std::copy(rows.begin(), rows.end(), image.DIWords.begin());
        std::copy(formulas.begin(), formulas.end(), image.FormulaWords.begin());
        image.RequestDI = true;
        break;
    }
  });
  PostRequest(true);
  return true;
}

// Like PostModuleWrite, encodes the whole section into a local array first, so a refused text
// leaves the image untouched.
bool TRTUTransfer::PostCommonWrite() {
  std::array<uint16_t, cRTUCommonWordsEncoded> words{};
  // The two check boxes have no word of their own; they go into word 8, and a bad text is
  // therefore reported under that word's caption.
  const auto ticked = [&](int Slot, bool& Value) {
    const std::string& text = FModule.Common[static_cast<std::size_t>(Slot)];
    if (TryRTUBool(text, Value)) return true;
    Refuse(TRTUSection::Common, 0, 8, text, TRTUEncoded::cNoWholeNumber);
    return false;
  };
  bool shortTime = false;
  bool disableSync = false;
  if (!ticked(rcsGpsShortTime, shortTime) || !ticked(rcsGpsDisabProtSync, disableSync)) {
    return false;
  }
  for (int w = 0; w < cRTUCommonWordsEncoded; ++w) {
    const std::string& text = FModule.Common[static_cast<std::size_t>(RTUCommonSlotOfWord(w))];
    const TRTUEncoded encoded = EncodeRTUCommonWord(w, text, shortTime, disableSync);
    if (!encoded.Ok()) {
      Refuse(TRTUSection::Common, 0, w, text, encoded.Status);
      return false;
    }
    if (!Checked(TRTUSection::Common, 0, w, text)) return false;
    words[static_cast<std::size_t>(w)] = encoded.Word;
  }
  FImage.Access([&](TRTUParamImageData& image) {
    image.RequestCommon = true;
    image.RequestAI = image.RequestDI = image.RequestDO = false;
    // Only words 0 to 10 are replaced. The image's later common words, such as the version and
    // buffer words, keep what they held.
    std::copy(words.begin(), words.end(), image.CommonWords.begin());
  });
  PostRequest(true);
  return true;
}

// --- write sequence ------------------------------------------------------------------------

bool TRTUTransfer::AskOverwrite(bool Ask) {
  if (Ask) {
    FAnswer =
        FHost.Confirm("Do you want to overwrite the configuration ?") ? cAnswerYes : cAnswerNo;
  } else {
    FAnswer = cAnswerYes;
  }
  return FAnswer == cAnswerYes;
}

// Posts nothing itself. NextWriteStep calls this from inside Tick just before ResetRequest, and a
// request posted here would be wiped by that reset; the noted question is answered at the end of
// the same tick. The flag is set only after the question has been answered.
void TRTUTransfer::StartModuleWrite(bool Ask) {
  if (FWriteStep == cStepNone || !CanStartTransfer()) return;
  AskOverwrite(Ask);
  FModuleWriteAsked = true;
}

void TRTUTransfer::StartCommonWrite(bool Ask) {
  if (!CanStartTransfer()) return;
  AskOverwrite(Ask);
  FCommonWriteAsked = true;
}

void TRTUTransfer::WriteCommand() {
  FSequenceRunning = true;
  NextWriteStep();
}

// Called once to begin and again after each confirmed write. A combined module runs analog inputs,
// digital inputs with formulas, controls, common words, then command 1, and asks only at the first
// step. Another kind asks for its single section, then goes on with the common words and the
// command.
void TRTUTransfer::NextWriteStep() {
  if (FSequenceRunning) {
    if (FModule.Selected != rmkCombi) {
      FSequenceRunning = false;
      StartModuleWrite(true);
    } else if (FWriteStep == cStepAI) {
      FWriteStep = cStepDI;
      StartModuleWrite(false);
    } else if (FWriteStep == cStepDI) {
      FWriteStep = cStepDO;
      FSequenceRunning = false;
      StartModuleWrite(false);
    } else {
      FWriteStep = cStepAI;
      StartModuleWrite(true);
    }
    // Becomes true only when the step just started is the last module section, so the next
    // confirmed write leads to the common words.
    FCommonDue = !FSequenceRunning;
  } else if (FCommonDue) {
    FCommonDue = false;
    StartCommonWrite(false);
    FCommandDue = true;
  } else if (FCommandDue) {
    FCommandDue = false;
    SendCommand(1);
  }
}

// Ends a chain of writes without touching a request already posted; its confirmation is still
// reported, but no further step follows.
void TRTUTransfer::Shown() {
  FSequenceRunning = false;
  FCommonDue = false;
  FCommandDue = false;
}

// --- commands ------------------------------------------------------------------------------

void TRTUTransfer::SendCommand(int Code) {
  // Codes outside 1 to 5 are dropped silently, before the controller field is read and could cause
  // a message.
  if (Code < 1 || Code > 5) return;
  const int number = ControllerNumber();
  if (number <= 0) return;
  FTables.Access([&](TIecTableData& data) {
    for (int ch = 1; ch <= cIecChannelCount; ++ch) {
      for (int c = 1; c <= cIecControllerCount; ++c) {
        TIecController& rec =
            data.Channels[static_cast<std::size_t>(ch)].Controllers[static_cast<std::size_t>(c)];
        // Marks each record bearing the number, whereas FindTarget settles for the first. The test
        // for a positive number above matters here, as 0 would match the empty records.
        if (rec.ControllerNumber == number) rec.ResetCommand = static_cast<uint8_t>(Code);
      }
    }
  });
}

// The message appears only if a countdown is running, but the reset is done in either case.
void TRTUTransfer::Interrupt() {
  if (FReadCountdown != 0 || FWriteCountdown != 0) FHost.SetMessage("Interrupted");
  ResetRequest();
}

void TRTUTransfer::ResetRequest() {
  // The range test keeps the index within the channels when no valid channel has been recorded.
  if (FRequestChannel >= 1 && FRequestChannel <= cIecChannelCount) {
    FTables.Access([&](TIecTableData& data) {
      TIecChannel& channel = data.Channels[static_cast<std::size_t>(FRequestChannel)];
      channel.RequestTimeout = 0;
      channel.RequestPosted = 0;
      channel.WriteTarget = 0;
      channel.ReadTarget = 0;
    });
  }
  // The sections belong to this exchange only: left marked, the next write posted over the
  // link (a redirection, a configuration) would send them to its target too.
  FImage.Access([](TRTUParamImageData& image) {
    image.ReadPending = false;
    image.RequestCommon = image.RequestAI = image.RequestDI = image.RequestDO = false;
  });
  FReadPending = FWritePending = false;
  FReadCountdown = FWriteCountdown = 0;
}

// --- timer ---------------------------------------------------------------------------------

bool TRTUTransfer::TargetDone() {
  if (FTargetChannel < 1 || FTargetRecord < 1) return false;
  return FTables.Access([&](TIecTableData& data) {
    return data.Channels[static_cast<std::size_t>(FTargetChannel)]
               .Controllers[static_cast<std::size_t>(FTargetRecord)]
               .TransferDone != 0;
  });
}

// Returns 0 when there is no refusal or no target; any other value is the cause shown to the user.
uint8_t TRTUTransfer::TargetRefusal() {
  if (FTargetChannel < 1 || FTargetRecord < 1) return 0;
  return FTables.Access([&](TIecTableData& data) {
    return data.Channels[static_cast<std::size_t>(FTargetChannel)]
        .Controllers[static_cast<std::size_t>(FTargetRecord)]
        .RefusedCause;
  });
}

void TRTUTransfer::Tick(bool SecondPassed) {
  if (FReadPending || FWritePending) {
    const double progress = FImage.Access([](TRTUParamImageData& image) { return image.Progress; });
    FHost.SetProgress(static_cast<int>(std::lround(std::clamp(progress, 0.0, 100.0))));
    // The station will send nothing more for a request it refused: the wait ends now, the
    // module's cells as they were, and a write's further steps are not sent.
    if (const uint8_t cause = TargetRefusal(); cause != 0) {
      FHost.SetMessage("The station refused the request (" + IecRefusalText(cause) + ")");
      FSequenceRunning = FCommonDue = FCommandDue = false;
      // Sets both countdowns to 0, so the two blocks below are skipped and no timeout message
      // replaces the refusal.
      ResetRequest();
    }
  }
  if (FReadCountdown != 0) {
    // Completion is tested before the countdown, so an answer seen in the last second still
    // counts. The countdown drops only on ticks where a second has passed, however often Tick is
    // called.
    if (FReadPending && TargetDone()) {
      FReadPending = false;
      FReadCountdown = 0;
      FImage.Access([](TRTUParamImageData& image) { image.ReadPending = false; });
      // Must come before ResetRequest, which clears the request flags that tell ImageToGrids which
      // sections to decode.
      const int result = ImageToGrids();
      if (result == cReadComplete) {
        FHost.SetMessage("OK");
        FHost.UpdateDoubleInputs();
      } else {
        FHost.SetMessage(result == cReadWrongModule ? "Wrong module type!"
                                                    : "Unsuccessful read operation");
      }
      ResetRequest();
    } else if (SecondPassed && --FReadCountdown == 0 && FReadPending) {
      FHost.SetMessage("Timeout");
      FReadPending = false;
      ResetRequest();
    }
  }
  if (FWriteCountdown != 0) {
    if (FWritePending && TargetDone()) {
      // Cleared before NextWriteStep, because the next step starts only while no transfer is
      // pending.
      FWritePending = false;
      FWriteCountdown = 0;
      // Also has to precede ResetRequest: with the request flags cleared, AllConfirmed would find
      // nothing to check and return true.
      if (AllConfirmed()) {
        FHost.SetMessage("OK");
        NextWriteStep();
      } else {
        FHost.SetMessage("Unsuccessful write operation");
      }
      ResetRequest();
    } else if (SecondPassed && --FWriteCountdown == 0 && FWritePending) {
      FHost.SetMessage("Timeout");
      FWritePending = false;
      ResetRequest();
    }
  }
  // The answer of a question asked since the last tick. A request that came in between keeps
  // the link to itself.
  const auto answered = [&](bool& Asked, bool (TRTUTransfer::*Post)()) {
    if (!Asked) return;
    const bool yes = FAnswer == cAnswerYes;
    Asked = false;
    FAnswer = cAnswerNone;
    if (!yes) {
      FHost.SetMessage("");
      return;
    }
    if (FReadPending || FWritePending) return;
    const int number = ControllerNumber();
    if (number >= 1 && FindTarget(number)) (this->*Post)();
  };
  answered(FCommonWriteAsked, &TRTUTransfer::PostCommonWrite);
  answered(FModuleWriteAsked, &TRTUTransfer::PostModuleWrite);
}

// Every word the last write sent: the whole common section as the master sends it, and each
// requested section's rows and parameters as the image gives them.
bool TRTUTransfer::AllConfirmed() {
  return FImage.Access([](TRTUParamImageData& image) {
    if (image.RequestCommon) {
      for (int w = 0; w < cRTUCommonWordsSent; ++w) {
        if (!image.CommonReceived[static_cast<std::size_t>(w)]) return false;
      }
    }
    if (image.RequestAI &&
        !AllMarked(image.AIReceived, Rows(image.AIRows, TRTUParamImageData::cAIRowsMax),
                   Width(image.AIParams))) {
      return false;
    }
    if (image.RequestDI &&
        (!AllMarked(image.DIReceived, Rows(image.DIRows, TRTUParamImageData::cDIRowsMax),
                    Width(image.DIParams)) ||
         !AllMarked(image.FormulaReceived,
                    Rows(image.FormulaRows, TRTUParamImageData::cFormulaRowsMax),
                    Width(image.FormulaWordsPerRow)))) {
      return false;
    }
    return !image.RequestDO ||
           AllMarked(image.DOReceived, Rows(image.DORows, TRTUParamImageData::cDORowsMax),
                     Width(image.DOParams));
  });
}

// --- read into the window ------------------------------------------------------------------

bool TRTUTransfer::ImageToCommon() {
  struct TCommon {
    std::array<uint16_t, 16> Words;
    std::array<uint8_t, 16> Received;
  };
  const TCommon common = FImage.Access([](TRTUParamImageData& image) {
    return TCommon{image.CommonWords, image.CommonReceived};
  });
  bool complete = true;
  // Words 11 and 12 are left out because they have no slot: the slot number would be -1, which is
  // no valid index.
  for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, cRTUVersionWord, cRTUBufferWord, 10}) {
    const auto i = static_cast<std::size_t>(w);
    if (!common.Received[i]) {
      complete = false;
      continue;
    }
    auto& slots = FModule.Common;
    slots[static_cast<std::size_t>(RTUCommonSlotOfWord(w))] =
        DecodeRTUCommonWord(w, common.Words[i]);
    // The choice text covers only part of word 8. Bits 3 and 4 go to the two check boxes: a word
    // of 10 (8 + 2) gives "True" for the short time and "False" for the disabled synchronisation.
    if (w == 8) {
      slots[rcsGpsShortTime] = (common.Words[i] & 8) != 0 ? "True" : "False";
      slots[rcsGpsDisabProtSync] = (common.Words[i] & 16) != 0 ? "True" : "False";
    }
    // A word of 0x1520 gives the DI kind and major version 5. ImageToGrids relies on both fields
    // right after this call.
    if (w == cRTUVersionWord) {
      FModule.Kind = RTUKindOfVersionWord(common.Words[i]);
      FModule.MajorVersion = RTUMajorOfVersionWord(common.Words[i]);
    }
  }
  FHost.CommonToControls();
  return complete;
}

// The common words are stored even if the module turns out to be of another kind; the rows are
// filled only after the kinds agree. The result tells a wrong module from missing words, and in
// the latter case the words that did arrive are shown.
int TRTUTransfer::ImageToGrids() {
  bool complete = true;
  const bool common = FImage.Access([](TRTUParamImageData& image) { return image.RequestCommon; });
  if (common) complete = ImageToCommon();
  const TRTUModuleKind kind = FModule.Selected;
  if (FModule.Kind != kind) return cReadWrongModule;
  // A copy, so that the window is filled with no guard held.
  const TRTUParamImageData image = FImage.Access([](TRTUParamImageData& data) { return data; });
  const bool combi = kind == rmkCombi;
  const char separator = FHost.DecimalSeparator();
  const auto fillRows = [&](TRTUSection Section, const auto& Words, const auto& Marks, int Count,
                            int Params, int Offset) {
    auto& cells = FModule.Rows[static_cast<std::size_t>(RTUTableOf(Section))];
    const auto set = [&](int Row, int Column, std::string Text) {
      auto& row = cells[static_cast<std::size_t>(Row - 1)];
      if (static_cast<std::size_t>(Column) < row.size()) {
        row[static_cast<std::size_t>(Column)] = std::move(Text);
      }
    };
    for (int r = 1; r <= Count; ++r) {
      const auto ri = static_cast<std::size_t>(r - 1);
      // A received row beyond the editor's table is not stored, but its marks are still examined,
      // so a missing word there makes the read incomplete too.
      const bool present = static_cast<std::size_t>(r) <= cells.size();
      // The shown number is the row plus the section's offset: in a combined module the first
      // analog input is 5 and the first digital input 11.
      if (present) set(r, 0, std::to_string(Offset + r));
      for (int p = 1; p <= Params; ++p) {
        const auto pi = static_cast<std::size_t>(p - 1);
        if (!Marks[ri][pi]) {
          complete = false;
          continue;
        }
        if (!present) continue;
        const uint16_t word = Words[ri][pi];
        if (Section != TRTUSection::Formulas) {
          set(r, p, DecodeRTUParam(Section, p, word, separator));
        } else if (p == 1) {
          set(r, 1, DecodeRTUParam(Section, 1, word, separator));
        } else {
          set(r, 2 * p - 2, DecodeRTUFormulaInput(word));
          if (p >= 3) set(r, 2 * p - 3, DecodeRTUFormulaOperator(word));
        }
      }
    }
  };
  const int version = FModule.MajorVersion;
  if (image.RequestAI) {
    fillRows(TRTUSection::AnalogInputs, image.AIWords, image.AIReceived,
             Rows(image.AIRows, TRTUParamImageData::cAIRowsMax), Width(image.AIParams),
             combi ? 4 : 0);
  }
  if (image.RequestDI) {
    // Decided by the major version now in FModule, which the common words of this very read may
    // have changed, whereas the image's row counts were set by ConfigureModule earlier.
    const bool old = kind == rmkDI && version == 4;
    fillRows(TRTUSection::DigitalInputs, image.DIWords, image.DIReceived,
             old ? cOldDIRows : Rows(image.DIRows, TRTUParamImageData::cDIRowsMax),
             Width(image.DIParams), combi ? 10 : 0);
    fillRows(TRTUSection::Formulas, image.FormulaWords, image.FormulaReceived,
             old ? cOldDIRows : Rows(image.FormulaRows, TRTUParamImageData::cFormulaRowsMax),
             Width(image.FormulaWordsPerRow), combi ? 10 : 0);
  }
  if (image.RequestDO) {
    fillRows(TRTUSection::Controls, image.DOWords, image.DOReceived,
             Rows(image.DORows, TRTUParamImageData::cDORowsMax), Width(image.DOParams), 0);
  }
  FHost.GridsFilled();
  return complete ? cReadComplete : cReadIncomplete;
}

// Shows the common words while the rest of a read is still under way; the result is ignored
// because Tick decodes them again at the end. During a write nothing is stored, so the user's
// texts stay.
void TRTUTransfer::CommonArrived() {
  if (FReadPending) ImageToCommon();
}

}  // namespace qor
