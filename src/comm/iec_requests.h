#pragma once

// TIecRequests: the IEC master's choice of the next request for a controller and the frame
// builders. It lays each frame into the controller's send buffer and returns its length (0: no
// frame). It runs on the master thread, over the master's state.

#include <array>
#include <cstdint>
#include <functional>

#include "comm/iec_channels.h"
#include "comm/iec_master_state.h"

namespace qor {

class TIecRequests {
 public:
  using TPollStates = std::array<TControllerPollState, cIecControllerCount + 1>;
  // The master's: whether the IEC 101 TCP client is connected, and its stoppable pause (false
  // once the thread was stopped).
  using TConnectedProbe = std::function<bool()>;
  using TPause = std::function<bool(uint32_t)>;

  TIecRequests(TIecTables& Tables, int Channel, TRTUParamImage& Image, TPollStates& Poll,
               TIecMasterState& State, TConnectedProbe Connected101, TPause Pause);

  // Module transfer sections in sending order.
  enum TModuleSection { cSectionCommon = 0, cSectionAI = 1, cSectionDI = 2, cSectionDO = 3 };

  int BuildFixedFrame(uint8_t Function, int Controller);
  int BuildPlainFixedFrame(uint8_t Function, int Controller);
  int BuildNextRequest(int Controller);
  int NextController(int Current);
  int BuildVariableHeader(uint8_t Function, uint8_t Type, int Controller, int InfoLength,
                          uint8_t Cause, uint8_t Vsq);
  int BuildInterrogation(int Controller, uint8_t Qualifier);
  int BuildResetProcess(uint8_t Qualifier, int Controller);
  int BuildClockSync(int Controller);
  int BuildConfigBlock(int& Counter, int Base, int Kind, int Controller, int Last);
  int BuildModuleCommonBlock(int& Counter, int Last, int Kind, int Controller);
  int BuildModuleBlock(int Section, int& Counter, int Controller, int RowLength, int Last);
  // A new module transfer starts from its first word.
  void ResetModuleTransfer();

 private:
  template <class TFn>
  decltype(auto) WithChannel(TFn&& Fn);
  uint16_t ProtocolOf(int Controller);
  uint8_t NextFcb(int Controller);
  int FinishVariableFrame(int Controller, int End);
  int ClassRequest(int Controller);
  int RequestLinkStatus(int Controller);
  int ResetRemoteLink(int Controller);
  int BuildStartupStep(int Controller);
  int BuildWriteStep(int Controller);
  int BuildModuleStep(int Controller, bool& Sent);
  int LayConfigBlock(TIecChannel& Channel, int& Counter, int Base, int Controller, int Last);
  int LayModuleBlock(int Section, int& Counter, int Controller, int Last);

  TIecTables& FTables;
  const int FChannel;
  TRTUParamImage& FImage;
  TPollStates& FPoll;
  TIecMasterState& FState;
  TConnectedProbe FConnected101;
  TPause FPause;

  // Module transfer progress: next word per section and the sections done.
  std::array<int, 4> FModuleCounter{};
  std::array<bool, 4> FModuleSent{};
  int FModuleWordsSent = 0;
};

}  // namespace qor
