// What an outstation answers is outside input: the frame check and the ASDU walk must stay inside
// the octets received, store words only where a transfer asked for them, and touch no record
// but the polled controller's.
// Octet 0 sets up the link: bit 0 IEC 104 (ASDUs straight in) or IEC 101 (frames through the
// check); bits 1-2 the object address length (0 means 3); bit 3 two-octet link addresses; bit 4
// two-octet common addresses; bits 5-6 what runs: nothing, a configuration read, a configuration
// write or an RTU module read. The rest is a sequence of answers, each a length octet and at
// most that many octets.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master.h"

namespace {

enum TRunning { cNothing, cConfigRead, cConfigWrite, cModuleRead };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t setup = data[0];
  ++data;
  --size;
  const bool road104 = (setup & 0x01) != 0;
  const uint8_t objectLength = (setup >> 1 & 0x03) ? (setup >> 1 & 0x03) : 3;
  const uint8_t linkLength = road104 ? 1 : (setup & 0x08) ? 2 : 1;
  const uint16_t commonLength = (setup & 0x10) ? 2 : 1;
  const auto running = static_cast<TRunning>(setup >> 5 & 0x03);

  qor::TIecTables tables;
  tables.Access([&](qor::TIecTableData& table) {
    qor::TIecChannel& ch = table.Channels[1];
    ch.ChannelNumber = 1;
    ch.LinkType = road104 ? qor::cIecLinkTcpClient : qor::cIecLinkSerial;
    ch.PortNo = 101;  // no port: nothing is opened
    ch.ChannelActive = 1;
    ch.ControllerCount = 2;
    for (std::size_t c : {1u, 2u}) {
      qor::TIecController& rec = ch.Controllers[c];
      rec.ControllerNumber = static_cast<uint16_t>(c);
      rec.ControllerEnabled = 1;
      rec.IecProtocol = road104 ? qor::cIecProtocol104 : qor::cIecProtocol101;
      rec.LinkAddrLength = linkLength;
      rec.CommonAddrLength = commonLength;
      rec.ObjectAddrLength = objectLength;
      rec.LinkAddr = 1;
      rec.CommonAddr = static_cast<int32_t>(c);
    }
  });
  const std::vector<uint16_t> written = {5, 0x1111, 0x2222, 0x3333, 0x4444};
  if (running == cConfigRead) tables.PostReadRequest(1, 1);
  if (running == cConfigWrite) {
    tables.PostTransferRequest(1, written.data(), static_cast<uint16_t>(written.size()), 110);
  }
  qor::TRTUParamImage image;
  image.Access([&](qor::TRTUParamImageData& i) {
    i.ReadPending = running == cModuleRead;
    i.ExpectedCount = 40;
    i.RequestAI = i.RequestDI = i.RequestDO = running == cModuleRead;
    i.AIBase = 0x100;
    i.AIRows = 2;
    i.DIBase = 0x200;
    i.DIRows = 2;
    i.FormulaRows = 1;
    i.DOBase = 0xFC0F;
    i.DORows = 1;
  });
  qor::comm_IEC_acq master(tables, 1, qor::TIecLinkParams{}, image);
  master.StartChannel(true);
  master.State().CurrentController = 1;
  tables.Access([](qor::TIecTableData& table) {
    table.Channels[1].Controllers[1].ControllerState = qor::cIecStateOnline;
  });
  if (running == cConfigRead) master.TakeReadRequest();
  if (running == cConfigWrite) master.TakeWriteRequest();

  for (std::size_t at = 0; at < size;) {
    const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
    const uint8_t* answer = data + at + 1;
    at += 1 + length;
    if (road104) {
      master.ProcessAsdu(8, answer, length, 1);
    } else {
      master.LoadAnswer(answer, length);
      master.CheckSecondaryFrame(1);
    }
  }

  tables.Access([&](qor::TIecTableData& table) {
    const qor::TIecChannel& ch = table.Channels[1];
    // Words go to the receive buffer only for a configuration read.
    if (running != cConfigRead &&
        std::any_of(table.ReceiveBuffer.begin(), table.ReceiveBuffer.end(),
                    [](uint16_t w) { return w != 0; })) {
      __builtin_trap();
    }
    if (ch.TransferData != (running == cConfigWrite ? written : std::vector<uint16_t>{})) {
      __builtin_trap();
    }
    switch (ch.TransferState) {
      case qor::cIecTransferNone:
        if (running == cConfigRead || running == cConfigWrite) __builtin_trap();
        break;
      case qor::cIecTransferPosted:
        if (running != cConfigRead && running != cConfigWrite) __builtin_trap();
        break;
      case qor::cIecTransferReadEnded:
        if (running != cConfigRead) __builtin_trap();
        break;
      default:
        // Only a write's own sending reaches 253, and so 255: none runs here.
        __builtin_trap();
    }
    if (ch.TransferResult > qor::cIecResultReceiving) __builtin_trap();
    // The answers never change a controller's link state, nor any record but 1 and 2.
    if (ch.Controllers[1].ControllerState != qor::cIecStateOnline) __builtin_trap();
    for (std::size_t c = 3; c <= qor::cIecControllerCount; ++c) {
      if (ch.Controllers[c].InterrogationDone || ch.Controllers[c].TransferDone) __builtin_trap();
    }
  });
  image.Access([&](qor::TRTUParamImageData& i) {
    if (i.Progress < 0) __builtin_trap();
    if (running == cConfigRead) {
      // The words of a configuration read go to the receive buffer only.
      for (uint16_t word : i.CommonWords) {
        if (word) __builtin_trap();
      }
    }
  });
  return 0;
}
