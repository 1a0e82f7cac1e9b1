#pragma once

// comm_IEC_acq: the IEC 60870-5 master thread of one channel. It opens the channel's line (a
// serial port, a TCP client carrying IEC 101 frames, or an IEC 104 TCP client) and runs the
// station cycle over its layers: TIecRequests builds the requests, TIecAnswers takes the
// answers, TIec104Session keeps the IEC 104 link. Its owner starts it and destroys it; the
// destructor stops it and joins. Every wait of the thread also watches an eventfd that Stop
// signals, so a stop ends any wait at once and no thread is ever killed.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/iec_answers.h"
#include "comm/iec_channels.h"
#include "comm/iec_frames.h"
#include "comm/iec_line101.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master_state.h"
#include "comm/iec_requests.h"
#include "comm/iec_serial.h"
#include "comm/iec_session.h"
#include "comm/iec_tcp.h"
#include "foundation/console_runner.h"

namespace qor {

class comm_IEC_acq : public TThread {
 public:
  // Link trace: text, channel number, value. Called on the master thread.
  using TTraceSink = std::function<void(const std::string&, int, int)>;
  // Texts for the launcher's IEC information line; run on the main thread.
  using TInfoHandler = std::function<void(const std::string&)>;
  // The end of the thread: its channel and the message of the exception that ended it (empty
  // after a plain stop); run on the main thread.
  using TEndHandler = std::function<void(int, const std::string&)>;
  // A received ASDU with its one-octet link address in front, and the controller record.
  using TAsduHandler = std::function<void(const uint8_t*, std::size_t, int)>;
  // Run on the main thread when the RTU module image's last common word has come.
  using TCommonArrivedHook = std::function<void()>;

  comm_IEC_acq(TIecTables& Tables, int Channel, const TIecLinkParams& Params,
               TRTUParamImage& Image = RTUParamImage());
  ~comm_IEC_acq() override;

  // Set before Start.
  void SetInfoHandler(TInfoHandler Handler) { FOnInfo = std::move(Handler); }
  void SetEndHandler(TEndHandler Handler) { FOnEnd = std::move(Handler); }
  // Sees every 104 ASDU after ProcessAsdu has taken it.
  void SetAsduHandler(TAsduHandler Handler) { FOnAsdu = std::move(Handler); }
  void SetCommonArrivedHook(TCommonArrivedHook Hook) { FOnCommonArrived = std::move(Hook); }
  // Safe from any thread; silent by default.
  void SetTraceSink(TTraceSink Sink);

  // Sets the stop flag and ends every wait of the thread. Safe from any thread.
  void Stop();
  bool Stopped() const { return Terminated(); }

  // Opening and closing.
  void OpenLink();
  void CloseLink();
  bool ReopenLink();
  void StartChannel(bool WithStatus);
  int FirstEnabledController();
  // A new 104 connection; it connects only while controller record 1 is enabled.
  void Open104Client();
  bool IsUsbInterface() const { return FParams.UsbInterface; }
  void Trace(const std::string& Text, int ChannelNumber, int Value);
  // "/dev/ttyS<PortNo-1>" or the channel's own device; empty when no port applies.
  static std::string SerialDevicePath(const TIecChannel& Channel);

  // Link layer.
  void SendFrame(const uint8_t* Buffer, std::size_t Length, int Controller);
  // The IEC 101 line layer; reached only as the state below.
  TIec101Line& Line101() {
    CheckStateReachable();
    return FLine101;
  }
  // The IEC 104 link layer; reached only as the state below.
  TIec104Session& Session() {
    CheckStateReachable();
    return FSession;
  }

  // The request layer; reached only as the state below.
  TIecRequests& Requests() {
    CheckStateReachable();
    return FRequests;
  }

  // Mailbox pickup of the loop; they also set the thread's transfer fields.
  void TakeWriteRequest();
  void TakeReadRequest();

  // Station cycle.
  void AcquisitionLoop();
  void CloseChannel();
  void ControllerNoAnswer();
  void ControllerAnswered();
  // One pass of the cycle; false once the loop has ended. Tests step the loop with it.
  bool CyclePass();
  // State 3: reads one answer of the current controller and checks it.
  void ReceiveAnswer();

  // The answer layer; reached only as the state below.
  TIecAnswers& Answers() {
    CheckStateReachable();
    return FAnswers;
  }
  // Safe from any thread.
  const TIecAnswerCounters& AnswerCounters() const { return FAnswers.Counters(); }

  // The thread's state. The thread changes it without a lock, so another thread may reach it
  // only before Start or once the thread has finished: these raise std::logic_error otherwise.
  // The thread's own code, the handlers it calls included, may use them at any time.
  TIecMasterState& State() {
    CheckStateReachable();
    return FState;
  }
  const TIecMasterState& State() const {
    CheckStateReachable();
    return FState;
  }
  TControllerPollState& ControllerPollState(int Controller) {
    CheckStateReachable();
    return FPoll.at(static_cast<std::size_t>(Controller));
  }
  bool IsConnected104() const {
    CheckStateReachable();
    return Connected104();
  }
  bool IsConnected101() const {
    CheckStateReachable();
    return Connected101();
  }
  bool IsSerialOpen() const {
    CheckStateReachable();
    return FSerial.IsOpen();
  }
  // Safe from any thread.
  bool ChannelOpen() const { return FChannelOpen; }
  int Channel() const { return FChannel; }

 protected:
  void Execute() override;

 private:
  struct TChannelView;
  void CheckStateReachable() const;
  bool Connected104() const { return FClient104 && FClient104->Connected(); }
  bool Connected101() const { return FClient101 && FClient101->Connected(); }
  TChannelView View();
  template <class TFn>
  decltype(auto) WithChannel(TFn&& Fn);
  uint16_t ProtocolOf(int Controller);
  // A fixed pause, scaled by the parameters; false when the thread was stopped.
  bool Pause(uint32_t Ms);
  bool PauseExact(uint32_t Ms);
  TMainThreadLink* MainLink();
  void PostInfo(const std::string& Text);
  void CopyAddresses(int Controller, const TIecController& Record);
  void StampControllers();

  void OpenSerial();
  void Open101Client();

  bool PrePollChecks(int Controller);
  bool SuperviseTcp(const TChannelView& View, bool& SkipToState);
  void StepPoll(int Controller);
  void StepAdvance(int Controller);
  void LineGroupSwitchOver();
  void ReceiveFailed(std::atomic<uint64_t>& Counter);
  void SetAlive(uint8_t Value);
  void RunCommonArrived();

  TIecTables& FTables;
  TRTUParamImage& FImage;
  const TIecLinkParams FParams;
  const int FChannel;
  int FLineGroup = 0;
  const int FStopFd;
  std::shared_ptr<TMainThreadLink> FMainLink;
  TInfoHandler FOnInfo;
  TEndHandler FOnEnd;
  TAsduHandler FOnAsdu;
  TCommonArrivedHook FOnCommonArrived;
  bool FLoopEnded = false;
  bool FEntered = false;
  std::mutex FTraceMutex;
  TTraceSink FTraceSink;

  TIecMasterState FState;
  TIecRequests::TPollStates FPoll{};
  TIecRequests FRequests;
  TIecAnswers FAnswers;
  std::atomic<bool> FChannelOpen{false};
  uint32_t FOpenFailures = 0;

  TIecSerialPort FSerial;
  std::unique_ptr<TIecTcpClient> FClient104;
  std::unique_ptr<TIecTcpClient> FClient101;
  TIec101Line FLine101;

  TIec104Session FSession;
};

}  // namespace qor
