#pragma once

// TIec104Session: the IEC 104 link state of the master over its TCP client: STARTDT, STOPDT and
// TESTFR, the sequence numbers and the APDU parser. It runs on the master thread, over the
// master's state; the master owns the client.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comm/iec_channels.h"
#include "comm/iec_frames.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master_state.h"
#include "comm/iec_tcp.h"

namespace qor {

struct TIec104Counters {
  std::atomic<uint64_t> SkippedOctets{0};
  std::atomic<uint64_t> BadLength{0};
  std::atomic<uint64_t> SequenceMismatch{0};  // the outstation's N(S) is not our N(R)
  std::atomic<uint64_t> PeerAhead{0};         // the outstation's N(R) is past our N(S)
  std::atomic<uint64_t> IFrames{0};
  std::atomic<uint64_t> SFrames{0};
  std::atomic<uint64_t> UFrames{0};
};

class TIec104Session {
 public:
  // The master's: its link trace, its stoppable pause (false once stopped), and a received
  // ASDU with a one-octet link address in front.
  using TTrace = std::function<void(const std::string&, int, int)>;
  using TPause = std::function<bool(uint32_t)>;
  using TAsduSink = std::function<void(const uint8_t*, std::size_t)>;

  TIec104Session(TIecTables& Tables, int Channel, const TIecLinkParams& Params,
                 TIecMasterState& State, std::unique_ptr<TIecTcpClient>& Client, TTrace Trace,
                 TPause Pause, TAsduSink Asdu);

  // An IEC 101 frame from the request builders, sent as an I frame, or the link's own S or U
  // frame when it is due.
  void SendFrame104(const uint8_t* Buffer, std::size_t Length, int Controller);
  void Process104Input();
  // The octets the socket delivered, through the parser; also the fuzzing entry. It stops
  // after an I frame that leaves IecW of them unacknowledged, or at a closed connection;
  // returns the octets it took.
  std::size_t Process104Octets(const uint8_t* Data, std::size_t Count);
  // I frames received since the last acknowledgement.
  uint16_t Unacknowledged() const;
  const TIec104Counters& Counters104() const { return FCounters; }
  // A new channel start: no handshake pending.
  void ResetFlags();
  // A new connection: nothing held from the last one.
  void ResetInput();
  // While set, the next send ends the connection with STOPDT.
  void SetStopping(bool Stopping) { FStopping = Stopping; }

 private:
  struct TLinkNames {
    int ChannelNumber = 0;
    int PortNo = 0;
    bool Suspended = false;
  };
  enum TApduKind { cApduI, cApduS, cApduU };
  template <class TFn>
  decltype(auto) WithChannel(TFn&& Fn);
  TLinkNames Names();
  bool Connected() const { return FClient && FClient->Connected(); }
  bool WriteApdu(const uint8_t* Data, std::size_t Count, TApduKind Kind, int Controller);
  bool WriteU(uint8_t Function, int Controller);
  bool WriteS(int Controller);
  // Every enabled record to 2 when the current controller's state is 0 (or 255 as well).
  void MarkConnectionLost(bool With255);
  // Closes a connected socket with the trace of its disconnect handler.
  void Close104(const std::string& Text);
  void HandleApdu(const uint8_t* Apdu, std::size_t Count);

  TIecTables& FTables;
  const int FChannel;
  const TIecLinkParams& FParams;
  TIecMasterState& FState;
  std::unique_ptr<TIecTcpClient>& FClient;
  TTrace FTrace;
  TPause FPause;
  TAsduSink FAsdu;

  bool FWaitingStartDtCon = false;
  bool FStopping = false;
  bool FStopRequested = false;  // the outstation sent STOPDT act
  bool FTestfrToAnswer = false;
  bool FTestfrConfirmed = true;
  uint32_t FStartDtCalls = 0;
  TIec104Counters FCounters;
  TApciDecoder FApci;
  // What the socket delivered and the parser has not taken yet.
  std::array<uint8_t, 1024> FRxChunk{};
  std::size_t FRxChunkAt = 0;
  std::size_t FRxChunkEnd = 0;
};

}  // namespace qor
