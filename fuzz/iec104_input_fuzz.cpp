// What an IEC 104 outstation sends is outside input: the master's receive path must take any
// octets in any pieces without reading past what it holds, and keep its link state sane.
// The first input octet sets the piece size the socket delivers; the rest is the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "comm/iec_channels.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::max<std::size_t>(1, data[0]);
  ++data;
  --size;

  qor::TIecTables tables;
  tables.Access([](qor::TIecTableData& table) {
    qor::TIecChannel& ch = table.Channels[1];
    ch.ChannelNumber = 1;
    ch.LinkType = qor::cIecLinkTcpClient;
    ch.ChannelActive = 1;
    ch.ControllerCount = 2;
    for (std::size_t c : {1u, 2u}) {
      ch.Controllers[c].ControllerNumber = static_cast<uint16_t>(c);
      ch.Controllers[c].ControllerEnabled = 1;
      ch.Controllers[c].IecProtocol = qor::cIecProtocol104;
      ch.Controllers[c].LinkAddrLength = 1;
      ch.Controllers[c].LinkAddr = 1;
    }
  });
  qor::comm_IEC_acq master(tables, 1, qor::TIecLinkParams{});
  master.StartChannel(true);
  std::size_t frames = 0;
  master.SetAsduHandler([&](const uint8_t* asdu, std::size_t count, int controller) {
    // One link octet of 1 in front of at most 251 ASDU octets, for controller 1.
    if (count < 2 || count > 252 || asdu[0] != 1 || controller != 1) __builtin_trap();
    ++frames;
  });
  // What the parser leaves after a full window comes again, as the socket's rest would.
  for (std::size_t at = 0; at < size;) {
    at += master.Process104Octets(data + at, std::min(piece, size - at));
  }

  const qor::TIec104Counters& n = master.Counters104();
  const uint64_t apdus = n.IFrames + n.SFrames + n.UFrames;
  if (apdus * 6 + n.SkippedOctets + n.BadLength * 2 > size) __builtin_trap();
  if (frames > n.IFrames || master.State().ReceiveSeq >= 32768) __builtin_trap();
  if (master.State().ReceiveSeq != n.IFrames % 32768) __builtin_trap();
  tables.Access([](qor::TIecTableData& table) {
    const qor::TIecChannel& ch = table.Channels[1];
    if (ch.DataTransferStarted > 1) __builtin_trap();
    for (std::size_t c : {1u, 2u}) {
      const uint8_t state = ch.Controllers[c].ControllerState;
      if (state != qor::cIecStateUnknown && state != qor::cIecStateConnectionLost &&
          state != qor::cIecStateDataTransfer && state != qor::cIecStateDataTransferFirst) {
        __builtin_trap();
      }
    }
    if (ch.Controllers[3].ControllerState != 0) __builtin_trap();
  });
  return 0;
}
