// The master's choice of the next request for a controller and the ASDU builders.

#include <chrono>
#include <utility>
#include <vector>

#include "comm/iec_asdu_codec.h"
#include "comm/iec_frames.h"
#include "comm/iec_master_internal.h"
#include "comm/iec_master_state.h"
#include "comm/iec_requests.h"

namespace qor {

namespace {

// Function codes for the low four bits of the link control octet. Codes 3, 10 and 11 are sent with
// a frame count bit, 0 and 9 without.
constexpr uint8_t cFunctionResetLink = 0;
constexpr uint8_t cFunctionUserData = 3;
constexpr uint8_t cFunctionLinkStatus = 9;
constexpr uint8_t cFunctionClass1 = 10;
constexpr uint8_t cFunctionClass2 = 11;

constexpr uint8_t cCauseActivation = cCotActivation;
constexpr uint8_t cCauseConfigBlock = 96;
constexpr uint8_t cQualifierParameter = 0x60;
// The standard's qualifier for a general interrogation of the whole station.
constexpr uint8_t cQoiStation = 20;

// Both limits are tested after a word has been added, so a block ends with the word that crosses
// its limit and may be a few octets longer.
constexpr int cConfigBlockLimit = 120;
constexpr int cModuleBlockLimit = 110;
constexpr int cCommonWords = cRTUCommonWordsSent;
constexpr int cCommonBaseAddress = 0xFC00;

// A word of a module section and where it goes.
struct TModuleWord {
  int32_t Address;
  // Points into the image, so a list of these words may be used only inside the FImage.Access call
  // that built it.
  uint16_t* Value;
  uint8_t* Confirmed;
};

// The words of a section in sending order, as the image holds them now.
std::vector<TModuleWord> SectionWords(TRTUParamImageData& Image, int Section, int RowLength) {
  // The position in this list is the word number that the block counters use, so the order in
  // which words are added must stay the same from one block to the next.
  std::vector<TModuleWord> words;
  // Row counts come from the image; a negative one gives no rows and one too large stops at the
  // array's end.
  const auto rows = [](int32_t Count, int Max) { return std::clamp<int32_t>(Count, 0, Max); };
  const auto width = [](int32_t Count) {
    return std::clamp<int32_t>(Count, 0, TRTUParamImageData::cRowWords);
  };
  const auto addRows = [&](auto& Words, auto& Marks, int32_t Rows, int32_t Width, int32_t Base) {
    for (int32_t r = 0; r < Rows; ++r) {
      for (int32_t p = 0; p < Width; ++p) {
        const auto ri = static_cast<std::size_t>(r);
        const auto pi = static_cast<std::size_t>(p);
        // Rows lie 16 addresses apart whatever their width: with base 0x100, row 2 and word 3 the
        // address is 0x100 + 32 + 3 = 0x123. Narrower rows leave gaps.
        words.push_back({Base + 16 * r + p, &Words[ri][pi], &Marks[ri][pi]});
      }
    }
  };
  switch (Section) {
    case TIecRequests::cSectionCommon:
      for (std::size_t i = 0; i < static_cast<std::size_t>(cCommonWords); ++i) {
        words.push_back({cCommonBaseAddress + static_cast<int32_t>(i), &Image.CommonWords[i],
                         &Image.CommonReceived[i]});
      }
      break;
    case TIecRequests::cSectionAI:
      addRows(Image.AIWords, Image.AIReceived, rows(Image.AIRows, TRTUParamImageData::cAIRowsMax),
              width(RowLength), Image.AIBase);
      break;
    case TIecRequests::cSectionDI: {
      const int32_t diRows = rows(Image.DIRows, TRTUParamImageData::cDIRowsMax);
      addRows(Image.DIWords, Image.DIReceived, diRows, width(RowLength), Image.DIBase);
      // The formula rows follow the DI rows that are in use: with 10 of them, they start at DIBase
      // + 160. Their width comes from the image, not from RowLength.
      addRows(Image.FormulaWords, Image.FormulaReceived,
              rows(Image.FormulaRows, TRTUParamImageData::cFormulaRowsMax),
              width(Image.FormulaWordsPerRow), Image.DIBase + 16 * diRows);
      break;
    }
    case TIecRequests::cSectionDO:
      addRows(Image.DOWords, Image.DOReceived, rows(Image.DORows, TRTUParamImageData::cDORowsMax),
              width(RowLength), Image.DOBase);
      break;
    default:
      break;
  }
  return words;
}

int RowLengthOf(const TRTUParamImageData& Image, int Section) {
  switch (Section) {
    case TIecRequests::cSectionAI:
      return Image.AIParams;
    case TIecRequests::cSectionDI:
      return Image.DIParams;
    case TIecRequests::cSectionDO:
      return Image.DOParams;
    default:
      // The common section has no rows, and SectionWords ignores the length for it.
      return 0;
  }
}

bool SectionRequested(const TRTUParamImageData& Image, int Section) {
  switch (Section) {
    case TIecRequests::cSectionCommon:
      return Image.RequestCommon;
    case TIecRequests::cSectionAI:
      return Image.RequestAI;
    case TIecRequests::cSectionDI:
      return Image.RequestDI;
    case TIecRequests::cSectionDO:
      return Image.RequestDO;
    default:
      return false;
  }
}

bool IsSequenceFunction(uint8_t Function) {
  return Function == 3 || Function == 10 || Function == 11;
}

int LayFixedFrame(TControllerPollState& Poll, uint8_t Control) {
  return static_cast<int>(EncodeFt12Fixed(Poll.SendBuffer.data(), Control,
                                          Poll.LinkAddrOctets.data(), Poll.LinkAddrLength));
}

}  // namespace

TIecRequests::TIecRequests(TIecTables& Tables, int Channel, TRTUParamImage& Image,
                           TPollStates& Poll, TIecMasterState& State, TConnectedProbe Connected101,
                           TPause Pause)
    : FTables(Tables),
      FChannel(Channel),
      FImage(Image),
      FPoll(Poll),
      FState(State),
      FConnected101(std::move(Connected101)),
      FPause(std::move(Pause)) {}

// Fn(TIecChannel&, TIecTableData&) on the master's channel, under the table's lock.
template <class TFn>
decltype(auto) TIecRequests::WithChannel(TFn&& Fn) {
  return FTables.Access([&](TIecTableData& data) -> decltype(auto) {
    return Fn(data.Channels[static_cast<std::size_t>(FChannel)], data);
  });
}

uint16_t TIecRequests::ProtocolOf(int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return cIecProtocol101;
  return WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].IecProtocol;
  });
}

// --- fixed frames --------------------------------------------------------------------------

uint8_t TIecRequests::NextFcb(int Controller) {
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  // Flipped before use, so the first numbered frame after StartChannel has cleared the bit carries
  // it set.
  poll.Fcb = !poll.Fcb;
  const bool fcb = poll.Fcb;
  // Records behind the same link address share one station and so one frame count bit. The
  // addresses are the thread's copies, so frames are built without the table's lock.
  for (auto& other : FPoll) {
    // If records 1 and 4 share link address 7, a frame to record 1 with the bit set is followed by
    // one to record 4 with it cleared, as the one station expects.
    if (other.LinkAddr == poll.LinkAddr) other.Fcb = fcb;
  }
  return fcb ? cFt12Fcb : 0;
}

int TIecRequests::BuildFixedFrame(uint8_t Function, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  // IEC 104 has no FT1.2 link frames. The length of 0 means that no frame was built, so the steps
  // below can call this on either protocol.
  if (ProtocolOf(Controller) == cIecProtocol104) return 0;
  uint8_t control = static_cast<uint8_t>(cPrm | (Function & 0x0F));
  // Building the frame already moves the count on, so a numbered frame should be built only when
  // it is to be sent. Class 2 requests alternate between control octets 0x7B and 0x5B.
  if (IsSequenceFunction(Function))
    control = static_cast<uint8_t>(control | cFt12Fcv | NextFcb(Controller));
  return LayFixedFrame(FPoll[static_cast<std::size_t>(Controller)], control);
}

int TIecRequests::BuildPlainFixedFrame(uint8_t Function, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  // The function is taken as the whole control octet here, without the primary bit. Only function
  // 2 gets that bit and the frame count.
  uint8_t control = Function;
  if (Function == 2) control = static_cast<uint8_t>(cPrm | cFt12Fcv | NextFcb(Controller) | 2);
  return LayFixedFrame(FPoll[static_cast<std::size_t>(Controller)], control);
}

// --- builders ------------------------------------------------------------------------------

int TIecRequests::BuildVariableHeader(uint8_t Function, uint8_t Type, int Controller,
                                      int /*InfoLength*/, uint8_t Cause, uint8_t Vsq) {
  // Lays the link header and ASDU head into the controller's send buffer and returns the position
  // of the next free octet. The caller appends its objects there and closes the frame with
  // FinishVariableFrame. The buffer holds one frame, so a new one overwrites the last.
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  auto& out = poll.SendBuffer;
  uint8_t control = static_cast<uint8_t>(0x40 | (Function & 0x0F));
  if (Function == cFunctionUserData)
    control = static_cast<uint8_t>(control | 0x10 | NextFcb(Controller));
  // The lengths follow in FinishVariableFrame.
  std::size_t pos =
      BeginFt12Variable(out.data(), control, poll.LinkAddrOctets.data(), poll.LinkAddrLength);
  // The cause field takes one octet, or two once OpenLink has chosen IEC 104.
  pos = PutAsduHead(out.data(), pos, Type, Vsq, Cause, FState.CotLength,
                    poll.CommonAddrOctets.data(), poll.CommonAddrLength);
  return static_cast<int>(pos);
}

int TIecRequests::FinishVariableFrame(int Controller, int End) {
  // End is the position behind the last octet written. The result is the length of the whole
  // frame.
  auto& out = FPoll[static_cast<std::size_t>(Controller)].SendBuffer;
  return static_cast<int>(FinishFt12Variable(out.data(), static_cast<std::size_t>(End)));
}

namespace {

std::size_t PutAddress(std::array<uint8_t, cIecSendBufferSize>& Out, std::size_t Pos,
                       uint32_t Address, uint8_t Length) {
  // Low octet first: address 0xFC05 with length 2 is laid as 05 FC.
  return PutLittleEndian(Out.data(), Pos, Address, Length);
}

}  // namespace

int TIecRequests::BuildInterrogation(int Controller, uint8_t Qualifier) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  auto pos = static_cast<std::size_t>(BuildVariableHeader(cFunctionUserData, cTypeInterrogation,
                                                          Controller, poll.ObjectAddrLength + 1,
                                                          cCauseActivation, 1));
  // An interrogation is addressed to the station as a whole, so its object address is 0. Qualifier
  // 20 asks for everything, 21 to 36 for groups 1 to 16.
  pos = PutAddress(poll.SendBuffer, pos, 0, poll.ObjectAddrLength);
  poll.SendBuffer[pos++] = Qualifier;
  return FinishVariableFrame(Controller, static_cast<int>(pos));
}

int TIecRequests::BuildResetProcess(uint8_t Qualifier, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  auto pos =
      static_cast<std::size_t>(BuildVariableHeader(cFunctionUserData, cTypeResetProcess, Controller,
                                                   poll.ObjectAddrLength + 1, cCauseActivation, 1));
  pos = PutAddress(poll.SendBuffer, pos, 0, poll.ObjectAddrLength);
  poll.SendBuffer[pos++] = Qualifier;
  return FinishVariableFrame(Controller, static_cast<int>(pos));
}

int TIecRequests::BuildClockSync(int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  const int32_t address = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].ClockObjectAddress;
  });
  // The time is read after the table access, so a wait for the lock does not make it stale.
  const TIecLocalClock clock = IecLocalClock();
  auto pos =
      static_cast<std::size_t>(BuildVariableHeader(cFunctionUserData, cTypeClockSync, Controller,
                                                   poll.ObjectAddrLength + 7, cCauseActivation, 1));
  pos = PutAddress(poll.SendBuffer, pos, static_cast<uint32_t>(address), poll.ObjectAddrLength);
  // Seconds and milliseconds share one 16-bit field: 42 s and 250 ms give 42250.
  const auto ms = static_cast<uint16_t>(clock.Second * 1000 + clock.Milliseconds);
  pos = PutCp56Time(poll.SendBuffer.data(), pos, ms, static_cast<uint8_t>(clock.Minute),
                    static_cast<uint8_t>(clock.Hour), static_cast<uint8_t>(clock.Day),
                    static_cast<uint8_t>(clock.Month), static_cast<uint8_t>(clock.Year % 100));
  return FinishVariableFrame(Controller, static_cast<int>(pos));
}

// Lays the words from Counter on into one frame. Counter counts from 1 and is left on the last
// word laid, not the one after it, so the caller adds 1. The caller holds the table's lock, so
// nothing called here may go through WithChannel; the header is built from the thread's own
// copies.
int TIecRequests::LayConfigBlock(TIecChannel& Channel, int& Counter, int Base, int Controller,
                                 int Last) {
  // Never past the posted words, whatever Last says.
  Last = std::min(Last, static_cast<int>(Channel.TransferData.size()));
  // A start outside the words gives length 0, before the header is built and the frame count bit
  // moves.
  if (Counter < 1 || Counter > Last) return 0;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  // 0x80 marks a sequence: one object address, then values for consecutive addresses. The number
  // of words is added once it is known.
  const auto header = BuildVariableHeader(cFunctionUserData, Channel.TransferAsduType, Controller,
                                          0, cCauseConfigBlock, 0x80);
  auto& out = poll.SendBuffer;
  // The address belongs to the block's first word: with base 0 and Counter 38 it is 37.
  auto pos = PutAddress(out, static_cast<std::size_t>(header),
                        static_cast<uint32_t>(Base + Counter - 1), poll.ObjectAddrLength);
  int words = 0;
  for (;;) {
    const uint16_t word = Channel.TransferData[static_cast<std::size_t>(Counter - 1)];
    out[pos++] = static_cast<uint8_t>(word & 0xFF);
    out[pos++] = static_cast<uint8_t>(word >> 8);
    out[pos++] = cQualifierParameter;
    ++words;
    ++IecWordsSent();
    // With one-octet link address, common address and cause and a two-octet object address, the
    // words start at 12 and take 3 octets. After 36 the position is 120, after 37 it is 123, so a
    // full block holds 37.
    if (static_cast<int>(pos) > cConfigBlockLimit || Counter >= Last) break;
    ++Counter;
  }
  // The VSQ sits behind the control field, the link address and the type.
  out[6 + poll.LinkAddrLength] = static_cast<uint8_t>(0x80 + words);
  // Even without address octets the limit allows 38 words, so the count does not run into the
  // sequence bit.
  return FinishVariableFrame(Controller, static_cast<int>(pos));
}

int TIecRequests::BuildConfigBlock(int& Counter, int Base, int /*Kind*/, int Controller, int Last) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  return WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return LayConfigBlock(ch, Counter, Base, Controller, Last);
  });
}

// The module counterpart of LayConfigBlock, with the same use of Counter. It works under the
// image's lock and does not check the controller number, so callers have to.
int TIecRequests::LayModuleBlock(int Section, int& Counter, int Controller, int Last) {
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  return FImage.Access([&](TRTUParamImageData& image) {
    // The list is rebuilt for each block from the image as it is now. If rows were removed since
    // the last block, the limit below follows the shorter list.
    std::vector<TModuleWord> words = SectionWords(image, Section, RowLengthOf(image, Section));
    Last = std::min(Last, static_cast<int>(words.size()));
    if (Counter < 1 || Counter > Last) return 0;
    // A VSQ without the sequence bit: module addresses have gaps, so every word carries its own
    // object address.
    const auto header =
        BuildVariableHeader(cFunctionUserData, cTypeParameter, Controller, 0, cCauseActivation, 0);
    auto& out = poll.SendBuffer;
    auto pos = static_cast<std::size_t>(header);
    int count = 0;
    for (;;) {
      // The word's mark is cleared as it is laid, so a mark left from an earlier transfer cannot
      // count for this one.
      TModuleWord& word = words[static_cast<std::size_t>(Counter - 1)];
      pos = PutAddress(out, pos, static_cast<uint32_t>(word.Address), poll.ObjectAddrLength);
      out[pos++] = static_cast<uint8_t>(*word.Value & 0xFF);
      out[pos++] = static_cast<uint8_t>(*word.Value >> 8);
      out[pos++] = cQualifierParameter;
      *word.Confirmed = 0;
      ++count;
      ++FModuleWordsSent;
      // With one-octet link address, common address and cause and two-octet object addresses,
      // words start at 10 and take 5 octets each. After 20 the position is 110, after 21 it is
      // 115, so a full block holds 21.
      if (static_cast<int>(pos) > cModuleBlockLimit || Counter >= Last) break;
      ++Counter;
    }
    out[6 + poll.LinkAddrLength] = static_cast<uint8_t>(count);
    return FinishVariableFrame(Controller, static_cast<int>(pos));
  });
}

int TIecRequests::BuildModuleCommonBlock(int& Counter, int Last, int /*Kind*/, int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  // No row length is involved; the limit keeps to the common words that are sent.
  return LayModuleBlock(cSectionCommon, Counter, Controller, std::min(Last, cCommonWords));
}

int TIecRequests::BuildModuleBlock(int Section, int& Counter, int Controller, int /*RowLength*/,
                                   int Last) {
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  // The caller's row length is not used: LayModuleBlock takes it from the image, so frame and word
  // numbering agree.
  return LayModuleBlock(Section, Counter, Controller, Last);
}

// --- request selection ---------------------------------------------------------------------

int TIecRequests::ClassRequest(int Controller) {
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  // The flag is used up by one class 1 request. The next one asks for class 2 again unless the
  // flag has been set anew.
  if (poll.ClassOneAvailable) {
    poll.ClassOneAvailable = false;
    return BuildFixedFrame(cFunctionClass1, Controller);
  }
  return BuildFixedFrame(cFunctionClass2, Controller);
}

int TIecRequests::RequestLinkStatus(int Controller) {
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  // Both flags are cleared before the request goes out, so a later test cannot be passed by an
  // earlier answer.
  poll.LinkStatusReceived = false;
  poll.AckReceived = false;
  return BuildFixedFrame(cFunctionLinkStatus, Controller);
}

int TIecRequests::ResetRemoteLink(int Controller) {
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  poll.AckReceived = false;
  // This program keeps no received data of a controller, so there are no flags of it to clear.
  return BuildFixedFrame(cFunctionResetLink, Controller);
}

void TIecRequests::ResetModuleTransfer() {
  // Counter 0 stands for not begun; BuildModuleStep reads it as word 1.
  FModuleCounter.fill(0);
  FModuleSent.fill(false);
  FModuleWordsSent = 0;
}

int TIecRequests::BuildStartupStep(int Controller) {
  // One call makes one start-up step: NextStep is raised first, then acted on. A step that lacks
  // its answer sets NextStep back and returns 0, so nothing is built in that call. For IEC 101 the
  // way is link status, link reset, class requests, clock and station interrogation at step 12,
  // which ends the start-up.
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  const bool road104 = ProtocolOf(Controller) == cIecProtocol104;
  const bool clockSync = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].ClockSync != 0;
  });
  ++poll.NextStep;
  // IEC 104 skips the link steps. Its way is 7 (clock, if enabled), 8, then 12, since step 8 moves
  // NextStep on to 11.
  if (road104 && poll.NextStep < 7) poll.NextStep = 7;
  poll.LinkLost = false;
  switch (poll.NextStep) {
    case 1:
      return RequestLinkStatus(Controller);
    case 2:
      if (poll.LinkStatusReceived) return ResetRemoteLink(Controller);
      // No link status yet: the next call is step 1 again and repeats the question.
      poll.NextStep = 0;
      return 0;
    case 3:
      if (poll.AnswerOk) return BuildFixedFrame(cFunctionClass1, Controller);
      // The link reset got no good answer, so the next call is step 2 and resets again, provided
      // the link status is still noted.
      poll.NextStep = 1;
      return 0;
    case 4:
    case 6:
    case 9:
    case 11:
      return BuildFixedFrame(cFunctionClass1, Controller);
    case 5:
    case 10:
      return BuildFixedFrame(cFunctionClass2, Controller);
    case 7:
    case 28: {
      const bool last = poll.NextStep == 28;
      if (clockSync) {
        // The clock is sent only to a station that acknowledged. Otherwise IEC 101 goes back to
        // step 2, while IEC 104 returns to step 7 and tests again.
        if (!poll.AckReceived) {
          poll.NextStep = 1;
          return 0;
        }
        poll.ClockSent = true;
        return BuildClockSync(Controller);
      }
      // Without clock setting, step 28 ends the start-up here. With it, the clock goes out and
      // step 29 ends it through the default case.
      if (last) {
        poll.LinkResetNeeded = false;
        poll.NextStep = 0;
      }
      return BuildFixedFrame(cFunctionClass1, Controller);
    }
    case 8: {
      const int length = BuildFixedFrame(cFunctionClass2, Controller);
      if (road104) poll.NextStep = 11;
      return length;
    }
    case 12:
      if (!poll.AckReceived) {
        poll.NextStep = 1;
        return 0;
      }
      // Marks the interrogation as belonging to the start-up and closes the start-up in the same
      // step, so the regular requests follow.
      poll.InterrogationPending = true;
      poll.StartupInterrogation = true;
      poll.LinkResetNeeded = false;
      poll.NextStep = 0;
      return BuildInterrogation(Controller, cQoiStation);
    case 26: {
      // Read and cleared in one table access, so a command is sent once and one posted in the
      // meantime is not wiped out.
      const uint8_t code = WithChannel([&](TIecChannel& ch, TIecTableData&) {
        TIecController& rec = ch.Controllers[static_cast<std::size_t>(Controller)];
        const uint8_t value = rec.ResetCommand;
        rec.ResetCommand = 0;
        return value;
      });
      // The station restarts after this command, so the whole start-up has to run again from step
      // 1.
      poll.LinkResetNeeded = true;
      poll.NextStep = 0;
      return BuildResetProcess(code, Controller);
    }
    case 32:
      FPause(3000);
      // Continues with step 2, as if step 1 had just asked for the link status.
      poll.NextStep = 1;
      return RequestLinkStatus(Controller);
    default: {
      const int length = BuildFixedFrame(cFunctionClass1, Controller);
      // Step 250 follows the 249 that BuildNextRequest leaves for a controller without connection.
      // It keeps the flag, so the start-up begins again at step 1; the other steps landing here
      // end it.
      if (poll.NextStep != 250) poll.LinkResetNeeded = false;
      poll.NextStep = 0;
      return length;
    }
  }
}

int TIecRequests::BuildModuleStep(int Controller, bool& Sent) {
  // Sent tells the caller whether a module block was laid. If it stays false, BuildWriteStep turns
  // to the posted configuration words.
  Sent = false;
  struct TPlan {
    int Section = -1;
    int Total = 0;
    int AllWords = 0;
    bool More = false;  // another requested section is still to go
  };
  const TPlan plan = FImage.Access([&](TRTUParamImageData& image) {
    TPlan result;
    for (int s = cSectionCommon; s <= cSectionDO; ++s) {
      if (!SectionRequested(image, s)) continue;
      const int total = static_cast<int>(SectionWords(image, s, RowLengthOf(image, s)).size());
      // Sections already sent still count here, so the progress is measured against the whole
      // transfer.
      result.AllWords += total;
      // The first requested section that has words and is not finished is taken, in the order
      // common, AI, DI, DO.
      if (FModuleSent[static_cast<std::size_t>(s)] || total == 0) continue;
      if (result.Section < 0) {
        result.Section = s;
        result.Total = total;
      } else {
        result.More = true;
      }
    }
    return result;
  });
  if (plan.Section < 0) return 0;
  const auto s = static_cast<std::size_t>(plan.Section);
  int counter = FModuleCounter[s] < 1 ? 1 : FModuleCounter[s];
  const int length = LayModuleBlock(plan.Section, counter, Controller, plan.Total);
  Sent = true;
  // The counter comes back on the last word laid: 21 after a full first block, so the next starts
  // at 22.
  if (counter >= plan.Total) {
    FModuleSent[s] = true;
    FModuleCounter[s] = 0;
  } else {
    FModuleCounter[s] = counter + 1;
  }
  FImage.Access([&](TRTUParamImageData& image) {
    // 21 words sent out of 84 give 25 percent.
    if (plan.AllWords > 0) image.Progress = FModuleWordsSent * 100.0 / plan.AllWords;
  });
  const bool configWrite = WithChannel(
      [](TIecChannel& ch, TIecTableData&) { return ch.TransferState == cIecTransferPosted; });
  // The transfer ends with the last section unless configuration words are posted as well. Then
  // TransferBlock keeps its value and the following blocks carry those words.
  if (FModuleSent[s] && !plan.More && !configWrite) {
    FState.TransferBlock = 0;
    FPoll[static_cast<std::size_t>(Controller)].NextStep = 0;
  }
  return length;
}

int TIecRequests::BuildWriteStep(int Controller) {
  // Step 1 lays a block, steps 2 to 240 ask for class 1 data while its confirmation is awaited. A
  // confirmation returns to step 1 at once; without one, step 241 resets the counter and the call
  // after it lays the next block.
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  // Kept in a copy because the flag is cleared just below, while the block code still has to know
  // whether the previous block was confirmed.
  const bool confirmed = FState.BlockConfirmed;
  if (FState.BlockConfirmed) {
    FState.BlockConfirmed = false;
    poll.NextStep = 1;
  } else {
    ++poll.NextStep;
  }
  if (poll.NextStep == 1) {
    bool sent = false;
    const int length = BuildModuleStep(Controller, sent);
    if (sent) return length;
    // One table operation: the words, the frame and the mailbox move together, so a cancel or
    // a new post never meets half a block.
    const int block = WithChannel([&](TIecChannel& ch, TIecTableData&) {
      // The post was withdrawn or has ended: the thread drops its side of the transfer, and the 0
      // becomes a class 1 request below.
      if (ch.TransferState != cIecTransferPosted) {
        FState.TransferBlock = 0;
        poll.NextStep = 0;
        return 0;
      }
      const int last = std::min<int>(ch.TransferLength, static_cast<int>(ch.TransferData.size()));
      int counter = FState.TransferBlock;
      int built = 0;
      // A block after one that was never confirmed: that block may be lost.
      if (!confirmed && counter > 1) ch.TransferResult = cIecResultError;
      if (counter <= last) {
        built = LayConfigBlock(ch, counter, 0, Controller, last);
        FState.TransferBlock = counter;
        ch.TransferPosition = static_cast<uint16_t>(counter);
      }
      // 50 words at 37 a block: the first call lays 1 to 37 and leaves TransferBlock at 38, the
      // second lays 38 to 50 and finishes. An empty post skips the block and is finished at once.
      if (counter >= last) {
        FState.TransferBlock = 0;
        poll.NextStep = 0;
        ch.TransferState = cIecTransferAllSent;
        ch.RequestTimeout = 0;
      } else {
        ++FState.TransferBlock;
      }
      return built;
    });
    return block > 0 ? block : BuildFixedFrame(cFunctionClass1, Controller);
  }
  if (poll.NextStep <= 240) {
    if (FState.WaitCounter > 5) poll.NextStep = 0;
    return BuildFixedFrame(cFunctionClass1, Controller);
  }
  poll.NextStep = 0;
  return BuildFixedFrame(cFunctionClass1, Controller);
}

int TIecRequests::BuildNextRequest(int Controller) {
  // The checks below run by priority: link not ready, halted data flow, start-up, lost connection,
  // mailbox transfer, regular polling. The first that applies decides the request, so moving one
  // changes which work can hold up another.
  if (Controller < 1 || Controller > cIecControllerCount) return 0;
  struct TSnapshot {
    uint8_t LinkType;
    uint16_t RequestTimeout;
    uint8_t CommandTimeout;
    uint8_t State;
    bool Started;
    uint16_t Protocol;
    bool Posted;
  };
  // All fields come from one table access and so fit together. The lock is released before the
  // builders run, as several of them take it themselves.
  const TSnapshot s = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    const TIecController& rec = ch.Controllers[static_cast<std::size_t>(Controller)];
    return TSnapshot{ch.LinkType,          ch.RequestTimeout,           ch.CommandTimeout,
                     rec.ControllerState,  ch.DataTransferStarted != 0, rec.IecProtocol,
                     ch.RequestPosted != 0};
  });
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  const bool road104 = s.Protocol == cIecProtocol104;
  if (IsTcp(s.LinkType)) {
    if (road104 && !s.Started) return 0;
    if (!road104 && !FConnected101()) return 0;
  }
  if (poll.DataFlowStop && poll.NextStep > 1) return BuildFixedFrame(cFunctionClass1, Controller);
  // The start-up keeps out of a transfer the thread has taken, but not out of the way of a post
  // that waits for it: the post is taken only once the start-up is over.
  const bool transferTaken = s.RequestTimeout > 0 && !s.Posted;
  if (!transferTaken && poll.LinkResetNeeded && s.CommandTimeout == 0 &&
      (s.State == cIecStateOnline || s.State == cIecStateUnknown)) {
    return BuildStartupStep(Controller);
  }
  if (s.State == cIecStateNoConnection) {
    const int length = RequestLinkStatus(Controller);
    // Prepares the step for when the station answers: the start-up resumes at step 2, or, if none
    // is due, case 249 below resets the link.
    poll.NextStep = poll.LinkResetNeeded ? 1 : 249;
    if (poll.LinkLost) {
      poll.NextStep = 1;
      poll.LinkResetNeeded = true;
    }
    return length;
  }
  // A transfer belongs to one controller; the others on the channel keep being polled while it
  // runs.
  const bool mailbox = s.RequestTimeout > 0 && Controller == FState.TransferController;
  if (mailbox && FState.TransferBlock != 0) return BuildWriteStep(Controller);
  if (mailbox && FState.ReadKindTaken >= cIecReadImage &&
      FState.ReadKindTaken <= cIecReadErrorInfo) {
    // Group 16, 15 or 14 for the image, the header and the error information.
    const auto qualifier = static_cast<uint8_t>(37 - FState.ReadKindTaken);
    poll.TransferGroupRequested = true;
    // Cleared so that the interrogation is sent once, not on each turn of this controller.
    FState.ReadKindTaken = 0;
    return BuildInterrogation(Controller, qualifier);
  }
  // An IEC 104 station sends its data unasked, so there is no class polling to do.
  if (road104) return 0;
  if (s.RequestTimeout > 0 && FState.ClassOneSwitch) {
    poll.NextStep = 0;
    return BuildFixedFrame(cFunctionClass1, Controller);
  }
  int length = 0;
  switch (poll.NextStep) {
    case 0:
      length = ClassRequest(Controller);
      break;
    case 249:
      if (poll.LinkStatusReceived) {
        length = ResetRemoteLink(Controller);
      } else {
        // The status request stayed unanswered: this call builds nothing and the next one begins
        // the start-up.
        poll.LinkResetNeeded = true;
      }
      poll.NextStep = 0;
      break;
    default:
      length = ClassRequest(Controller);
      poll.NextStep = 0;
      break;
  }
  // Every branch has left NextStep at 0, so it is 1 after this, and the data flow check above,
  // which needs more than 1, does not catch regular polling.
  ++poll.NextStep;
  return length;
}

int TIecRequests::NextController(int Current) {
  const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
  struct TCandidates {
    std::array<bool, cIecControllerCount + 1> Enabled{};
    int32_t Interval = 0;
  };
  const TCandidates candidates = WithChannel([](TIecChannel& ch, TIecTableData&) {
    TCandidates result;
    for (int c = 1; c <= cIecControllerCount; ++c) {
      result.Enabled[static_cast<std::size_t>(c)] =
          ch.Controllers[static_cast<std::size_t>(c)].ControllerEnabled != 0;
    }
    result.Interval = ch.PollInterval;
    return result;
  });
  // 0, which means no current controller, is allowed and makes the search begin at record 1.
  Current = std::clamp(Current, 0, cIecControllerCount);
  for (int i = 1; i <= cIecControllerCount; ++i) {
    // Goes round from the record after Current and tries Current itself last: 2 is followed by 3,
    // and the highest number by 1.
    const int c = (Current - 1 + i + cIecControllerCount) % cIecControllerCount + 1;
    if (!candidates.Enabled[static_cast<std::size_t>(c)]) continue;
    TControllerPollState& poll = FPoll[static_cast<std::size_t>(c)];
    // The minimum poll interval is taken in milliseconds.
    if (candidates.Interval > 0 && nowMs - poll.LastPollMs < candidates.Interval) continue;
    // The interval runs from the moment of choice, not from the answer.
    poll.LastPollMs = nowMs;
    return c;
  }
  // No controller is enabled, or the enabled ones were all chosen less than one interval ago.
  return 0;
}

}  // namespace qor
