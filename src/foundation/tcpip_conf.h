#pragma once

// The TCP/IP record of a port as the BIN image stores it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// Twelve bytes as stored in the BIN image: byte 0 prefix length, byte 1 port number, bytes 2..5
// the address and 6..9 the gateway in network byte order, bytes 10..11 the TCP/UDP port
// (little-endian). Words are little-endian.
struct TPortTcpIpConf {
  std::array<uint8_t, 12> Bytes{};
};
static_assert(sizeof(TPortTcpIpConf) == 12);

void TcpIpConfClear(TPortTcpIpConf& Conf);
constexpr int TcpIpConfWordCount() {
  return 6;
}
// Word N from 0 to 5; any other N reads 0 and writes nothing.
uint16_t TcpIpConfGetWord(const TPortTcpIpConf& Conf, int N);
void TcpIpConfSetWord(TPortTcpIpConf& Conf, int N, uint16_t Value);
uint8_t TcpIpConfGetMaskBits(const TPortTcpIpConf& Conf);
void TcpIpConfSetMaskBits(TPortTcpIpConf& Conf, uint8_t Bits);
uint8_t TcpIpConfGetPortNr(const TPortTcpIpConf& Conf);
void TcpIpConfSetPortNr(TPortTcpIpConf& Conf, uint8_t N);
std::string TcpIpConfGetIP(const TPortTcpIpConf& Conf);
std::string TcpIpConfGetGateway(const TPortTcpIpConf& Conf);
// Empty after trimming means "0.0.0.0"; otherwise blanks are removed and StrToInAddr applies.
void TcpIpConfSetIP(TPortTcpIpConf& Conf, std::string_view Text);
void TcpIpConfSetGateway(TPortTcpIpConf& Conf, std::string_view Text);
std::string TcpIpConfGetMaskText(const TPortTcpIpConf& Conf);
uint16_t TcpIpConfGetPort(const TPortTcpIpConf& Conf);
void TcpIpConfSetPort(TPortTcpIpConf& Conf, uint16_t Port);
// "address:port".
std::string TcpIpConfGetEndpoint(const TPortTcpIpConf& Conf);

}  // namespace qor
