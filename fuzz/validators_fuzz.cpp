// Texts from dialogs and configuration files go through the validators and converters: they must
// never crash or raise, and what they accept must agree with the parsers behind them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/display_values.h"
#include "foundation/fast_string_list.h"
#include "foundation/folders.h"
#include "foundation/ipv4_network.h"
#include "foundation/tcpip_conf.h"
#include "foundation/text_utils.h"
#include "foundation/validators.h"

namespace {

// The trap ends the process on the spot, so the fuzzer keeps the input as a crash. Unlike assert,
// it stays in when NDEBUG is defined.
void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qor;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (IsValidIPv4(text)) {
    // The canonical dotted form reads the same with the system's address parser.
    uint32_t value = StrToIPv4(text);
    uint32_t inAddr = StrToInAddr(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&inAddr);
    Check(bytes[0] == (value >> 24) && bytes[1] == ((value >> 16) & 0xFF) &&
          bytes[2] == ((value >> 8) & 0xFF) && bytes[3] == (value & 0xFF));
    TPortTcpIpConf conf;
    TcpIpConfSetIP(conf, text);
    Check(TcpIpConfGetIP(conf) == text);
  }
  if (IsValidHostName(text)) {
    Check(!text.empty() && text.size() <= 255);
    for (char c : text)
      Check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-');
  }
  if (IsValidPort(text)) {
    auto port = TryStrToInt(text);
    Check(port && *port >= 1 && *port <= 65534);
  }
  if (IsValidNetmask(text) && text.find('.') != std::string_view::npos) {
    Check(PrefixToNetmask(NetmaskToPrefix(text)) == text);
  }
  for (int kinds = 0; kinds < 8; ++kinds) {
    bool valid = IsValidAddress(text, kinds);
    // What passes under kind 4 alone must pass under kind 2 alone as well.
    if (valid && kinds == 4) Check(IsValidAddress(text, 2));
    if (valid && text.find(',') == std::string_view::npos) Check(IsValidAddressList(text, kinds));
  }
  // The results of these three calls are dropped; they are run only to show a crash or an
  // exception.
  for (int mode = 0; mode < 3; ++mode) IsValidIPv4WithPrefix(text, mode);
  FirstValidAddress(text, ',', 7);
  IsIntTextInRange(text, -5, 5);

  for (int format = 0; format < 3; ++format) {
    int32_t value = TextToAddress(text, format);
    // The round trip starts from the number, not from the text, so several spellings of one
    // address do no harm. Format 0 is only run, not compared.
    if (format != 0) Check(TextToAddress(AddressToText(value, format, 4), format) == value);
  }
  int kind = GetConfFileKind(text);
  Check(kind == 0 || kind == 1 || kind == 2 || kind == 3 || kind == 6);
  GetConfFileExt(text);
  Check(CollapseBackslashes(text).size() <= text.size());
  Check(GetDelimitedItem(text, 1, ';').size() <= text.size());

  TPortTcpIpConf conf;
  TcpIpConfSetGateway(conf, text);
  TcpIpConfGetEndpoint(conf);

  if (size >= 8) {
    int64_t count;
    // Copied because data may not be aligned for an int64_t. Any bit pattern comes through,
    // negative counts included.
    std::memcpy(&count, data, sizeof count);
    std::string s = FormatByteSize(static_cast<int>(data[0] & 1), count);
    Check(!s.empty() && s.back() == 'B');
  }

  std::vector<std::string> lines = SplitLines(text);
  NormalizeLineBlanks(lines);
  for (const auto& line : lines) Check(line.empty() || (line.front() != ' ' && line.back() != ' '));
  std::vector<std::string> again = lines;
  // A second pass over normalised lines must change nothing.
  NormalizeLineBlanks(again);
  Check(again == lines);

  TFastStringList<int> list(true, TDuplicates::dupAccept);
  for (const auto& line : lines) list.Add(line);
  for (int i = 1; i < list.Count(); ++i)
    Check(CompareOrdinal(list.Strings(i - 1), list.Strings(i)) <= 0);
  for (const auto& line : lines) {
    // Equal lines may stand several times in the list, so Find may give the index of any of them;
    // only the text there is compared.
    int index = -1;
    Check(list.Find(line, index) && list.Strings(index) == line);
  }

  return 0;
}
