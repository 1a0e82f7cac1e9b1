#pragma once

// TIecAnswers: what the IEC master does with the outstation's answers: the frame check and the
// received ASDUs with the parameter words of the configuration and RTU module transfers. Frames
// are outside input: every read stays inside the octets received, every store checks its
// index. It runs on the master thread, over the master's state.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/iec_master_state.h"

namespace qor {

// Rejected answers and ASDUs, by reason.
struct TIecAnswerCounters {
  std::atomic<uint64_t> NoAnswer{0};
  std::atomic<uint64_t> BadStart{0};
  std::atomic<uint64_t> FromPrimary{0};
  std::atomic<uint64_t> LengthMismatch{0};
  std::atomic<uint64_t> Short{0};
  std::atomic<uint64_t> BadChecksum{0};
  std::atomic<uint64_t> WrongAddress{0};
  std::atomic<uint64_t> ShortAsdu{0};       // no room for the header
  std::atomic<uint64_t> UnknownStation{0};  // no controller has the addresses
  std::atomic<uint64_t> ObjectOverrun{0};   // an object runs past the octets received
  std::atomic<uint64_t> UnknownType{0};
  std::atomic<uint64_t> IndexOutOfRange{0};
};

class TIecAnswers {
 public:
  using TPollStates = std::array<TControllerPollState, cIecControllerCount + 1>;
  // The master's: runs once the RTU module image's last common word has come.
  using TCommonArrived = std::function<void()>;

  TIecAnswers(TIecTables& Tables, int Channel, TRTUParamImage& Image, TPollStates& Poll,
              TIecMasterState& State, TCommonArrived CommonArrived);

  // The answer buffer holds the last answer as received, whole.
  void LoadAnswer(const uint8_t* Data, std::size_t Count);
  bool CheckSecondaryFrame(int Controller);
  // Asdu: the link address octets, then the ASDU; Count octets in all.
  void ProcessAsdu(uint8_t FunctionCode, const uint8_t* Asdu, std::size_t Count, int Controller);
  int FindControllerByAddress(int32_t LinkAddr, int32_t CommonAddr, int& Number);
  // A read of Kind was taken; a configuration read's word marks start afresh.
  void StartRead(uint16_t Kind, bool ConfigRead);
  // Atomic counters: safe from any thread.
  TIecAnswerCounters& Counters() { return FCounters; }
  const TIecAnswerCounters& Counters() const { return FCounters; }
  // The controller's time from its last clock ASDU: ms, minute, hour, day, month, year.
  std::array<uint16_t, 6> ControllerTime(int Controller) const {
    return FControllerTime.at(static_cast<std::size_t>(Controller));
  }

 private:
  template <class TFn>
  decltype(auto) WithChannel(TFn&& Fn);
  void EndRead(TIecChannel& Channel);
  void StoreControllerTime(int Record, const uint8_t* Time);
  void StoreParameterValue(int32_t Address, uint16_t Value);
  void CheckParameterEcho(int Record, int32_t Address, uint16_t Value);
  void GroupConfirmed(int Record, uint8_t Qualifier);
  void GroupTerminated(int Record, uint8_t Qualifier);
  // A negative confirmation of a module transfer's interrogation or block: noted for the
  // poster, nothing else changes.
  void TransferRefused(int Record, uint8_t Cause);

  TIecTables& FTables;
  const int FChannel;
  TRTUParamImage& FImage;
  TPollStates& FPoll;
  TIecMasterState& FState;
  TCommonArrived FCommonArrived;
  TIecAnswerCounters FCounters;
  std::array<uint8_t, cIecSendBufferSize> FAnswer{};
  std::size_t FAnswerLength = 0;
  std::array<std::array<uint16_t, 6>, cIecControllerCount + 1> FControllerTime{};
  // Words a configuration read has received, so that its end can tell a gap.
  std::vector<uint8_t> FWordMarks = std::vector<uint8_t>(cIecReceiveWords);
  uint16_t FReadKindRunning = 0;
};

}  // namespace qor
