/*
 * Reads and writes the fields of a twelve-byte TCP/IP record directly in its byte array. Addresses
 * go through StoreInAddr and DottedBytes, the TCP/UDP port through the word functions. The word
 * view overlaps the other fields, so writing word 0 changes both the prefix length and the port
 * number.
 */
#include "foundation/tcpip_conf.h"

#include <cstring>

#include <fmt/format.h>

#include "foundation/ipv4_network.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"

namespace qor {

namespace {

void StoreInAddr(TPortTcpIpConf& Conf, size_t Offset, std::string_view Text) {
  std::string_view trimmed = Trim(Text);
  uint32_t addr = 0;
  if (!trimmed.empty()) addr = StrToInAddr(ReplaceAll(Text, " ", ""));
  std::memcpy(Conf.Bytes.data() + Offset, &addr, 4);
}

std::string DottedBytes(const TPortTcpIpConf& Conf, size_t Offset) {
  return fmt::format("{}.{}.{}.{}", Conf.Bytes[Offset], Conf.Bytes[Offset + 1],
                     Conf.Bytes[Offset + 2], Conf.Bytes[Offset + 3]);
}

}  // namespace

void TcpIpConfClear(TPortTcpIpConf& Conf) {
  Conf.Bytes.fill(0);
}

uint16_t TcpIpConfGetWord(const TPortTcpIpConf& Conf, int N) {
  if (N < 0 || N >= TcpIpConfWordCount()) return 0;
  size_t i = static_cast<size_t>(N) * 2;
  // Built from single bytes, the result does not depend on the host's byte order: 0x64 followed by
  // 0x09 reads as 0x0964, which is 2404.
  return static_cast<uint16_t>(Conf.Bytes[i] | (Conf.Bytes[i + 1] << 8));
}

void TcpIpConfSetWord(TPortTcpIpConf& Conf, int N, uint16_t Value) {
  if (N < 0 || N >= TcpIpConfWordCount()) return;
  size_t i = static_cast<size_t>(N) * 2;
  Conf.Bytes[i] = static_cast<uint8_t>(Value & 0xFF);
  Conf.Bytes[i + 1] = static_cast<uint8_t>(Value >> 8);
}

uint8_t TcpIpConfGetMaskBits(const TPortTcpIpConf& Conf) {
  return Conf.Bytes[0];
}

void TcpIpConfSetMaskBits(TPortTcpIpConf& Conf, uint8_t Bits) {
  Conf.Bytes[0] = Bits;
}

uint8_t TcpIpConfGetPortNr(const TPortTcpIpConf& Conf) {
  return Conf.Bytes[1];
}

void TcpIpConfSetPortNr(TPortTcpIpConf& Conf, uint8_t N) {
  Conf.Bytes[1] = N;
}

std::string TcpIpConfGetIP(const TPortTcpIpConf& Conf) {
  return DottedBytes(Conf, 2);
}

std::string TcpIpConfGetGateway(const TPortTcpIpConf& Conf) {
  return DottedBytes(Conf, 6);
}

void TcpIpConfSetIP(TPortTcpIpConf& Conf, std::string_view Text) {
  StoreInAddr(Conf, 2, Text);
}

void TcpIpConfSetGateway(TPortTcpIpConf& Conf, std::string_view Text) {
  StoreInAddr(Conf, 6, Text);
}

std::string TcpIpConfGetMaskText(const TPortTcpIpConf& Conf) {
  return PrefixToNetmask(Conf.Bytes[0]);
}

uint16_t TcpIpConfGetPort(const TPortTcpIpConf& Conf) {
  // Word 5 is bytes 10 and 11.
  return TcpIpConfGetWord(Conf, 5);
}

void TcpIpConfSetPort(TPortTcpIpConf& Conf, uint16_t Port) {
  TcpIpConfSetWord(Conf, 5, Port);
}

std::string TcpIpConfGetEndpoint(const TPortTcpIpConf& Conf) {
  return fmt::format("{}:{}", TcpIpConfGetIP(Conf), TcpIpConfGetPort(Conf));
}

}  // namespace qor
