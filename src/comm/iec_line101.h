#pragma once

// TIec101Line: the IEC 101 roads of the master: the serial port with its RTS handling and line
// housekeeping, or a TCP client carrying IEC 101 frames. It runs on the master thread; the
// master owns the port and the client.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/iec_channels.h"
#include "comm/iec_line.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master_state.h"
#include "comm/iec_serial.h"
#include "comm/iec_tcp.h"

namespace qor {

class TIec101Line {
 public:
  // The master's: its link trace, and its stoppable pauses (false once stopped), scaled by the
  // parameters or exact.
  using TTrace = std::function<void(const std::string&, int, int)>;
  using TPause = std::function<bool(uint32_t)>;

  TIec101Line(TIecTables& Tables, int Channel, const TIecLinkParams& Params, TIecMasterState& State,
              TIecSerialPort& Serial, std::unique_ptr<TIecTcpClient>& Client, TTrace Trace,
              TPause Pause, TPause PauseExact);

  void SendTcp(const uint8_t* Buffer, std::size_t Length);
  void SendSerial(const uint8_t* Buffer, std::size_t Length, bool RtsControl, uint16_t CommDelay,
                  uint16_t Protocol);
  bool ReceiveBytes(uint8_t* Buffer, std::size_t Count, int Controller, std::size_t& Received);
  void PollLineEvents(int Controller);
  void ClearLineBreak();
  void ReportLineErrors();
  // Closes a connected TCP client with the trace of its disconnect handler.
  void Close101();

 private:
  struct TLineNames {
    int ChannelNumber = 0;
    int PortNo = 0;
    uint8_t LinkType = 0;
    bool RtsControl = false;
  };
  template <class TFn>
  decltype(auto) WithChannel(TFn&& Fn);
  TLineNames Names();
  bool Connected() const { return FClient && FClient->Connected(); }
  // The serial port or the connected TCP client; none when the client is not connected.
  TIecLine* Line101(const TLineNames& Names);

  TIecTables& FTables;
  const int FChannel;
  const TIecLinkParams& FParams;
  TIecMasterState& FState;
  TIecSerialPort& FSerial;
  std::unique_ptr<TIecTcpClient>& FClient;
  TTrace FTrace;
  TPause FPause;
  TPause FPauseExact;
};

}  // namespace qor
