// The outstation's answers: the frame check and the received ASDUs with the parameter words
// of the configuration and RTU module transfers.

#include <algorithm>
#include <cstring>
#include <utility>

#include "comm/iec_answers.h"
#include "comm/iec_asdu_codec.h"
#include "comm/iec_frames.h"
#include "comm/iec_master_internal.h"

namespace qor {

namespace {

// The range is inclusive, 0xFC0E - 0xFC00 + 1 = 15 words, so address 0xFC03 is common word 3. The
// arrival of the last one is what triggers the CommonArrived hook in StoreParameterValue.
constexpr int32_t cCommonFirst = 0xFC00;
constexpr int32_t cCommonLast = 0xFC0E;

// A configuration read and a write both run in TransferState 5; a read's result stays
// "receiving" until it ends, a write's never is.
bool ConfigReadRuns(const TIecChannel& Channel) {
  return Channel.TransferState == cIecTransferPosted &&
         Channel.TransferResult == cIecResultReceiving;
}
// A write still counts as running after its last block is sent, until ProcessAsdu sees that
// block's confirmation. One already marked as failed counts too, so its remaining echoes are not
// taken for those of a module transfer.
bool ConfigWriteRuns(const TIecChannel& Channel) {
  return (Channel.TransferState == cIecTransferPosted ||
          Channel.TransferState == cIecTransferAllSent) &&
         Channel.TransferResult != cIecResultReceiving;
}

// Either both pointers are set or both are null; a null Word means that the address belongs to no
// requested section. They point into the image, so use them only inside the FImage.Access call
// that supplied it.
struct TImageSlot {
  uint16_t* Word = nullptr;
  uint8_t* Mark = nullptr;
};

// The image word at a parameter address: a common word, or a word of a requested section.
TImageSlot FindImageWord(TRTUParamImageData& Image, int32_t Address) {
  // Common words are found whatever sections were requested, and before any of them.
  if (Address >= cCommonFirst && Address <= cCommonLast) {
    const auto i = static_cast<std::size_t>(Address - cCommonFirst);
    return {&Image.CommonWords[i], &Image.CommonReceived[i]};
  }
  // Splits an address into row and word: Base + cRowWords + 2 is word 2 of row 1. An address
  // outside the rows gives an empty slot, so the caller can try the next section.
  const auto inRows = [&](auto& Words, auto& Marks, int32_t Base, int32_t Rows) -> TImageSlot {
    // The row count is clamped to the array, which keeps the index below in bounds; a count of
    // zero or less makes the range empty.
    const int32_t rows = std::clamp<int32_t>(Rows, 0, static_cast<int32_t>(Words.size()));
    if (Address < Base || Address >= Base + TRTUParamImageData::cRowWords * rows) return {};
    const auto r = static_cast<std::size_t>((Address - Base) / TRTUParamImageData::cRowWords);
    const auto p = static_cast<std::size_t>((Address - Base) % TRTUParamImageData::cRowWords);
    return {&Words[r][p], &Marks[r][p]};
  };
  // The sections are tried in a fixed order, and the first that holds the address wins if ranges
  // overlap.
  if (Image.RequestAI) {
    if (TImageSlot slot = inRows(Image.AIWords, Image.AIReceived, Image.AIBase, Image.AIRows);
        slot.Word) {
      return slot;
    }
  }
  if (Image.RequestDI) {
    if (TImageSlot slot = inRows(Image.DIWords, Image.DIReceived, Image.DIBase, Image.DIRows);
        slot.Word) {
      return slot;
    }
    // Formula rows have no base of their own: they follow the DI rows directly and are requested
    // with them. With DIRows = 2 the first formula word is at DIBase + 2 * cRowWords.
    const int32_t diRows = std::clamp<int32_t>(Image.DIRows, 0, TRTUParamImageData::cDIRowsMax);
    if (TImageSlot slot =
            inRows(Image.FormulaWords, Image.FormulaReceived,
                   Image.DIBase + TRTUParamImageData::cRowWords * diRows, Image.FormulaRows);
        slot.Word) {
      return slot;
    }
  }
  if (Image.RequestDO) {
    return inRows(Image.DOWords, Image.DOReceived, Image.DOBase, Image.DORows);
  }
  return {};
}

}  // namespace

TIecAnswers::TIecAnswers(TIecTables& Tables, int Channel, TRTUParamImage& Image, TPollStates& Poll,
                         TIecMasterState& State, TCommonArrived CommonArrived)
    : FTables(Tables),
      FChannel(Channel),
      FImage(Image),
      FPoll(Poll),
      FState(State),
      FCommonArrived(std::move(CommonArrived)) {}

// Fn(TIecChannel&, TIecTableData&) on the master's channel, under the table's lock.
template <class TFn>
decltype(auto) TIecAnswers::WithChannel(TFn&& Fn) {
  // Fn works on the channel it is given, under the lock already held; that is why EndRead takes
  // the channel as a parameter instead of coming through here again.
  return FTables.Access([&](TIecTableData& data) -> decltype(auto) {
    return Fn(data.Channels[static_cast<std::size_t>(FChannel)], data);
  });
}

// Returns the index of the first enabled record whose link and common address both match, with its
// ControllerNumber in Number. Without a match both the result and Number are -1. Records count
// from 1.
int TIecAnswers::FindControllerByAddress(int32_t LinkAddr, int32_t CommonAddr, int& Number) {
  return WithChannel([&](TIecChannel& ch, TIecTableData&) {
    for (int c = 1; c <= cIecControllerCount; ++c) {
      const TIecController& rec = ch.Controllers[static_cast<std::size_t>(c)];
      if (!rec.ControllerEnabled || rec.LinkAddr != LinkAddr) continue;
      if (rec.CommonAddr == CommonAddr) {
        Number = rec.ControllerNumber;
        return c;
      }
      Number = 0;
    }
    Number = -1;
    return -1;
  });
}

// Clearing the marks keeps words of an earlier read from counting as received when EndRead looks
// for gaps. The kind is kept only for a configuration read, where it decides whether the announced
// length must be reached.
void TIecAnswers::StartRead(uint16_t Kind, bool ConfigRead) {
  FReadKindRunning = ConfigRead ? Kind : 0;
  std::fill(FWordMarks.begin(), FWordMarks.end(), 0);
}

// Keeps a copy for CheckSecondaryFrame; octets beyond the buffer are dropped, and an empty answer
// leaves length 0, which that check rejects.
void TIecAnswers::LoadAnswer(const uint8_t* Data, std::size_t Count) {
  FAnswerLength = std::min(Count, FAnswer.size());
  if (FAnswerLength) std::memcpy(FAnswer.data(), Data, FAnswerLength);
}

// Returns true when the frame is accepted from the polled station. On the way it updates that
// station's poll flags and hands user data to ProcessAsdu, so calling it twice for one answer
// would process the data twice.
bool TIecAnswers::CheckSecondaryFrame(int Controller) {
  if (Controller < 1 || Controller > cIecControllerCount || FAnswerLength == 0) return false;
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(Controller)];
  const TFt12Frame frame = DecodeFt12(FAnswer.data(), FAnswerLength, poll.LinkAddrLength);
  switch (frame.Status) {
    case TFt12Status::cComplete:
      break;
    case TFt12Status::cBadChecksum:
      ++FCounters.BadChecksum;
      return false;
    case TFt12Status::cBadStart:
      ++FCounters.BadStart;
      return false;
    default:
      ++FCounters.Short;
      return false;
  }
  // A single-character acknowledgement carries no link address, so only other frames are checked
  // against the polled station's.
  if (frame.SingleAck) {
    poll.AckReceived = true;
    poll.DataFlowStop = false;
  } else if (static_cast<int64_t>(frame.LinkAddr) != poll.LinkAddr) {
    ++FCounters.WrongAddress;
    return false;
  }
  const uint8_t control = frame.Control;
  if (control & cFt12Acd) poll.ClassOneAvailable = true;
  // Function codes mean something else in the primary's direction, so such a frame is counted and
  // accepted without being read as an answer.
  if (control & cPrm) {
    ++FCounters.FromPrimary;
    return true;
  }
  // Set anew by each answer, so the stop ends with the first frame that no longer carries the bit.
  poll.DataFlowStop = (control & cFt12Dfc) != 0;
  // The low four bits are the function: 0x2B & 0x0F = 11, a link status. 0 is an acknowledgement
  // and 8 is user data, which only a variable-length frame can hold.
  const uint8_t function = control & 0x0F;
  if (function == 0) poll.AckReceived = true;
  if (function == 11) poll.LinkStatusReceived = true;
  if (function == 8 && frame.Variable) {
    ProcessAsdu(8, frame.UserData, frame.UserLength, Controller);
  }
  return true;
}

// --- ASDUs ---------------------------------------------------------------------------------

void TIecAnswers::ProcessAsdu(uint8_t /*FunctionCode*/, const uint8_t* Asdu, std::size_t Count,
                              int Controller) {
  if (!Asdu || Controller < 1 || Controller > cIecControllerCount) return;
  // A copy, so the receive buffers can be reused by whatever the handlers do.
  std::array<uint8_t, cIecSendBufferSize> octets{};
  const std::size_t count = std::min(Count, octets.size());
  std::memcpy(octets.data(), Asdu, count);
  // Two stations matter here: the polled one gives the field widths needed to decode the ASDU,
  // while the addresses inside it choose the record that everything below is stored under.
  const TControllerPollState& polled = FPoll[static_cast<std::size_t>(Controller)];
  const bool road104 = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].IecProtocol == cIecProtocol104;
  });
  TAsduReader reader(octets.data(), count,
                     TAsduLayout{polled.LinkAddrLength, polled.CommonAddrLength,
                                 polled.ObjectAddrLength, road104});
  if (!reader.HeadOk()) {
    ++FCounters.ShortAsdu;
    return;
  }
  const TAsduHead& head = reader.Head();
  const uint8_t type = head.Type;
  const uint8_t cause = head.Cause;
  int number = 0;
  const int record = FindControllerByAddress(static_cast<int32_t>(head.LinkAddr),
                                             static_cast<int32_t>(head.CommonAddr), number);
  // A matching record whose ControllerNumber is 0 is treated like an unknown station.
  if (record < 1 || number == 0) {
    ++FCounters.UnknownStation;
    return;
  }
  TControllerPollState& poll = FPoll[static_cast<std::size_t>(record)];
  const bool monitor = reader.Kind() == TAsduReader::cMonitor;
  const bool confirmation = reader.Kind() == TAsduReader::cConfirmation;
  if (!monitor && !confirmation) return;
  // Checked before the loop, because the handlers read the element's octets without testing its
  // length again.
  if (reader.ElementLength() == 0) {
    ++FCounters.UnknownType;
    return;
  }
  // Type 100 carries its object address even in a confirmation with SQ = 0.
  TAsduObject object;
  while (reader.Next(object)) {
    const auto address = static_cast<int32_t>(object.Address);
    const uint8_t* e = object.Element;
    // One-octet elements have no word to read; the value stays 0 for them.
    const uint16_t value = reader.ElementLength() >= 2 ? object.Word() : 0;
    if (monitor) {
      if (type == cTypeClockSync) StoreControllerTime(record, e);
      if (type == cTypeParameter) StoreParameterValue(address, value);
      continue;
    }
    switch (type) {
      case cTypeInterrogation: {
        const uint8_t qoi = e[0];
        // Qualifiers 34 to 36 belong to parameter transfers; any other, such as 20 for the whole
        // station, drives the ordinary interrogation flags.
        const bool group = qoi >= 34 && qoi <= 36;
        // The whole cause is compared, so a confirmation with the negative bit set does not match
        // and reaches the refusal branch below.
        if (cause == cCotActCon) {
          if (group) {
            GroupConfirmed(record, qoi);
          } else {
            poll.InterrogationPending = false;
            poll.InterrogationRunning = true;
          }
        } else if ((cause & cCotNegative) != 0) {
          if (group) TransferRefused(record, cause);
        } else if (cause == cCotActTerm) {
          if (group) {
            GroupTerminated(record, qoi);
          } else {
            WithChannel([&](TIecChannel& ch, TIecTableData&) {
              ch.Controllers[static_cast<std::size_t>(record)].InterrogationDone = 1;
            });
            poll.InterrogationRunning = false;
          }
        }
        break;
      }
      case cTypeClockSync:
        // The confirmation returns a time as well, stored just like one the station reports by
        // itself.
        if (cause == cCotActCon) {
          poll.ClockSent = false;
          StoreControllerTime(record, e);
        }
        break;
      case cTypeParameter:
      case cAsduRedirection:
        if (cause == cCotActCon) CheckParameterEcho(record, address, value);
        if ((cause & cCotNegative) != 0) TransferRefused(record, cause);
        break;
      default:
        break;
    }
  }
  // Objects returned before the overrun have been handled by now, but a block that was cut off
  // must not end a write, hence the test below.
  if (reader.Overrun()) ++FCounters.ObjectOverrun;
  if (confirmation && !reader.Overrun() && (type == cTypeParameter || type == cAsduRedirection)) {
    // Only a block's own confirmation ends a write, and a refused block fails it.
    WithChannel([&](TIecChannel& ch, TIecTableData&) {
      // The result tells a write from a read in the same state: a running read is still
      // "receiving" and must not be failed here.
      const bool writing =
          ch.TransferState == cIecTransferPosted || ch.TransferState == cIecTransferAllSent;
      if ((cause & cCotNegative) != 0 && writing && ch.TransferResult != cIecResultReceiving) {
        ch.TransferResult = cIecResultError;
      }
      // Confirmations of earlier blocks arrive while the state is still posted and leave it alone;
      // only after the last block is sent does one end the write.
      if (ch.TransferState == cIecTransferAllSent &&
          (cause == cCotActCon || (cause & cCotNegative) != 0)) {
        ch.TransferState = cIecTransferWriteEnded;
      }
    });
    // CheckParameterEcho does this for a positive confirmation; a refused block is answered too.
    if ((cause & cCotNegative) != 0) FState.BlockConfirmed = true;
  }
  if (type == cTypeParameter && monitor) {
    FImage.Access([](TRTUParamImageData& image) {
      // 30 words of 120 expected give 25 percent. The test on ExpectedCount also prevents a
      // division by zero.
      if (image.ReadPending && image.ExpectedCount > 0) {
        image.Progress = image.ReceivedCount * 100.0 / image.ExpectedCount;
      }
    });
  }
}

void TIecAnswers::StoreControllerTime(int Record, const uint8_t* Time) {
  FControllerTime[static_cast<std::size_t>(Record)] = DecodeCp56Time(Time);
}

// --- parameter words -----------------------------------------------------------------------

void TIecAnswers::StoreParameterValue(int32_t Address, uint16_t Value) {
  // A word goes to one place only: the receive buffer during a configuration read, otherwise the
  // module image. True is returned even for an address out of range, so that such a word does not
  // end up in the image.
  const bool configRead = WithChannel([&](TIecChannel& ch, TIecTableData& data) {
    if (!ConfigReadRuns(ch)) return false;
    if (Address >= 0 && static_cast<std::size_t>(Address) < data.ReceiveBuffer.size()) {
      const auto a = static_cast<std::size_t>(Address);
      data.ReceiveBuffer[a] = Value;
      FWordMarks[a] = 1;
      // Word 0 announces the length, which EndRead uses for an image. The position is one past the
      // word last received: address 9 gives 10.
      if (Address == 0) ch.TransferLength = Value;
      ch.TransferPosition = static_cast<uint16_t>(Address + 1);
    } else {
      ++FCounters.IndexOutOfRange;
    }
    return true;
  });
  bool lastCommon = false;
  FImage.Access([&](TRTUParamImageData& image) {
    if (!configRead) {
      const TImageSlot slot = FindImageWord(image, Address);
      if (slot.Word) {
        *slot.Word = Value;
        *slot.Mark = 1;
        lastCommon = Address == cCommonLast;
      }
    }
    // Counts every word that arrives, also one without a slot or one sent again, so this is no
    // count of distinct words.
    ++image.ReceivedCount;
  });
  // With no guard held: the main thread may take the image's guard in the hook.
  if (lastCommon && FCommonArrived) FCommonArrived();
}

// Compares the value the station returns with the one sent. In a configuration write a difference
// fails the transfer, but the state still moves on through ProcessAsdu.
void TIecAnswers::CheckParameterEcho(int Record, int32_t Address, uint16_t Value) {
  const bool configWrite = WithChannel([&](TIecChannel& ch, TIecTableData&) {
    if (!ConfigWriteRuns(ch)) return false;
    if (Address >= 0 && Address < ch.TransferLength &&
        static_cast<std::size_t>(Address) < ch.TransferData.size() &&
        ch.TransferData[static_cast<std::size_t>(Address)] != Value) {
      ch.TransferResult = cIecResultError;
    }
    return true;
  });
  if (!configWrite) {
    FImage.Access([&](TRTUParamImageData& image) {
      const TImageSlot slot = FindImageWord(image, Address);
      // The echo never changes the image; the mark is set only if the station confirmed exactly
      // the word held there.
      if (slot.Word && *slot.Word == Value) *slot.Mark = 1;
    });
  }
  if (FState.TransferBlock == 0) {
    WithChannel([&](TIecChannel& ch, TIecTableData&) {
      ch.Controllers[static_cast<std::size_t>(Record)].TransferDone = 1;
    });
  }
  FState.BlockConfirmed = true;
}

void TIecAnswers::TransferRefused(int Record, uint8_t Cause) {
  // The data stay as they are; only the module editor's wait learns of it. A configuration
  // transfer keeps its own ends (its write fails on the refused block).
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    if (ConfigReadRuns(ch) || ConfigWriteRuns(ch)) return;
    ch.Controllers[static_cast<std::size_t>(Record)].RefusedCause = Cause;
  });
}

void TIecAnswers::GroupConfirmed(int Record, uint8_t Qualifier) {
  const bool posted =
      WithChannel([](TIecChannel& ch, TIecTableData&) { return ConfigReadRuns(ch); });
  // Qualifier 36 is always followed; 34 and 35 count only while a configuration read runs.
  if (Qualifier == 36 || posted) {
    TControllerPollState& poll = FPoll[static_cast<std::size_t>(Record)];
    poll.TransferGroupRequested = false;
    poll.TransferGroupRunning = true;
  }
}

void TIecAnswers::GroupTerminated(int Record, uint8_t Qualifier) {
  WithChannel([&](TIecChannel& ch, TIecTableData&) {
    // Taken before EndRead, which changes the state this test depends on.
    const bool posted = ConfigReadRuns(ch);
    if (Qualifier != 36 && !posted) return;
    FPoll[static_cast<std::size_t>(Record)].TransferGroupRunning = false;
    ch.Controllers[static_cast<std::size_t>(Record)].TransferDone = 1;
    ch.RequestTimeout = 0;
    // A module transfer ends with TransferDone alone; the word check is for configuration reads.
    if (!posted) return;
    EndRead(ch);
  });
}

void TIecAnswers::EndRead(TIecChannel& Channel) {
  // A word missing below the last one received, or below the announced length of an image,
  // leaves the read unfinished rather than showing an earlier read's word in its place.
  std::size_t needed = Channel.TransferPosition;
  // With a position of 10 and an announced length of 12, words 10 and 11 are needed too; if either
  // is unmarked the result stays "receiving".
  if (FReadKindRunning == cIecReadImage) {
    needed = std::max<std::size_t>(needed, Channel.TransferLength);
  }
  needed = std::min(needed, FWordMarks.size());
  const bool whole =
      std::all_of(FWordMarks.begin(), FWordMarks.begin() + static_cast<std::ptrdiff_t>(needed),
                  [](uint8_t Mark) { return Mark != 0; });
  Channel.TransferResult = whole ? cIecResultOk : cIecResultReceiving;
  // Leaving the posted state makes ConfigReadRuns false even if the result stays "receiving", so
  // later words go to the module image again.
  Channel.TransferState = cIecTransferReadEnded;
  FReadKindRunning = 0;
}

}  // namespace qor
