/*
 * Gives tests one configured channel, fast link parameters and a recorder for trace texts. A test
 * fills channel 1 with SetUpChannel, hands the tables and FastParams to a master, then reads or
 * changes the record through OnChannel or StateOf. Both go through TIecTables::Access, as the
 * setup does.
 */
#pragma once

// A channel table set up as the launcher sets up channel 1, and a master for it that the tests
// drive without starting its thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/iec_link_params.h"
#include "comm/iec_master.h"

namespace qor::test {

// The trace texts a master gave, in order.
class TTraceLog {
 public:
  // The sink holds a pointer to this log, so the log must outlive the master it is given to. The
  // two numbers that come with a text are dropped.
  comm_IEC_acq::TTraceSink Sink() {
    return [this](const std::string& Text, int, int) {
      std::lock_guard lock(FMutex);
      FTexts.push_back(Text);
    };
  }
  std::vector<std::string> Texts() const {
    std::lock_guard lock(FMutex);
    return FTexts;
  }
  // Matches a whole text, not a part of one, so the trailing " : " of a trace has to be given too.
  bool Contains(const std::string& Text) const {
    std::lock_guard lock(FMutex);
    for (const std::string& t : FTexts) {
      if (t == Text) return true;
    }
    return false;
  }

 private:
  mutable std::mutex FMutex;
  std::vector<std::string> FTexts;
};

enum TIecRoad { cRoadSerial, cRoad101Tcp, cRoad104 };

inline void SetUpChannel(TIecTables& Tables, TIecRoad Road, uint16_t PortNo,
                         const std::string& Device = {}) {
  Tables.Access([&](TIecTableData& data) {
    TIecChannel& ch = data.Channels[1];
    // Clears what an earlier setup left, so fields not set below have their defaults.
    ch = TIecChannel{};
    ch.ChannelNumber = 1;
    ch.LinkType = Road == cRoadSerial ? cIecLinkSerial : cIecLinkTcpClient;
    ch.PortNo = PortNo;
    ch.RemoteAddress = Road == cRoadSerial ? "" : "127.0.0.1";
    ch.DevicePath = Device;
    ch.BaudCode = 8;
    ch.ChannelActive = 1;
    ch.ControllerCount = 1;
    ch.ChannelName = "KXB setup";
    TIecController& rec = ch.Controllers[1];
    rec.ControllerNumber = 1;
    rec.ControllerEnabled = 1;
    rec.IecProtocol = Road == cRoad104 ? cIecProtocol104 : cIecProtocol101;
    rec.LinkAddrLength = 1;
    // 104 uses a common address of 2 octets and an object address of 3, so common address 1 goes
    // out as 01 00.
    rec.CommonAddrLength = Road == cRoad104 ? 2 : 1;
    rec.ObjectAddrLength = Road == cRoad104 ? 3 : 2;
    rec.LinkAddr = 1;
    rec.CommonAddr = 1;
    rec.ControllerName = "KXB setup";
  });
}

// Short fixed waits and quick serial time-outs, so tests run in milliseconds.
inline TIecLinkParams FastParams() {
  TIecLinkParams params;
  params.WaitScale = 0.01;
  params.ConnectTimeoutMs = 3000;
  params.IecStreamTimeout101 = 300;
  params.IecStreamTimeout104 = 100;
  for (auto& table : params.SerialTimeoutTables) table.fill(0);
  // Each table is filled throughout, so the result does not depend on which entry is looked up.
  params.SerialTimeoutTables[cReadInterval].fill(50);
  params.SerialTimeoutTables[cReadMultiplier].fill(1);
  params.SerialTimeoutTables[cReadConstant].fill(300);
  params.SerialTimeoutTables[cWriteMultiplier].fill(1);
  params.SerialTimeoutTables[cWriteConstant].fill(500);
  return params;
}

// The result leaves by value, as plain auto drops references, so no reference into the table gets
// out.
template <class TFn>
auto OnChannel(TIecTables& Tables, TFn Fn) {
  return Tables.Access([&](TIecTableData& data) { return Fn(data.Channels[1]); });
}

inline uint8_t StateOf(TIecTables& Tables, int Controller = 1) {
  return OnChannel(Tables, [&](TIecChannel& ch) {
    return ch.Controllers[static_cast<std::size_t>(Controller)].ControllerState;
  });
}

}  // namespace qor::test
