// Feeds arbitrary text to a forbidden-ports set through every way in (text, CSV text, port mask,
// packed ports) and checks that each form reads back as the set it promises, against sets built
// with the plain integer range.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/integer_range.h"
#include "foundation/text_utils.h"
#include "model/containers.h"

namespace {

using qor::TIntegerRange;
using qor::TIntegerRangeForbiddenPorts;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string& RangeText(const TIntegerRangeForbiddenPorts& ports) {
  return ports.GetRangeText();
}

TIntegerRange Plain(const TIntegerRangeForbiddenPorts& like, std::string_view text) {
  TIntegerRange range;
  range.SetLimits(like.GetLowerLimit(), like.GetUpperLimit());
  range.SetText(text);
  return range;
}

TIntegerRangeForbiddenPorts Fresh(const TIntegerRangeForbiddenPorts& like) {
  // Filled first, so that a cache left over from the old set would show.
  TIntegerRangeForbiddenPorts ports(like.GetLowerLimit(), like.GetUpperLimit());
  ports.SetText("2,4");
  (void)ports.GetPortMask();
  (void)ports.GetPackedPorts();
  (void)ports.GetBinaryText();
  return ports;
}

std::string Joined(const std::vector<int32_t>& ports) {
  std::string text;
  for (int32_t p : ports) text += std::to_string(p) + ",";
  return text;
}

// The set a port mask stands for; every port of 1..10 set means all ports.
std::string MaskSet(const TIntegerRangeForbiddenPorts& like, unsigned mask) {
  if ((mask & 0x3FF) == 0x3FF) return Plain(like, "all").GetText();
  std::vector<int32_t> ports;
  for (int32_t port = 1; port <= 10; ++port) {
    if (mask & (1u << (port - 1))) ports.push_back(port);
  }
  return Plain(like, Joined(ports)).GetText();
}

// The set packed ports stand for.
std::string PackedSet(const TIntegerRangeForbiddenPorts& like, unsigned value) {
  if (value & 0x8000) return Plain(like, "all").GetText();
  std::vector<int32_t> ports;
  for (int group = 0; group < 3; ++group) {
    int32_t port = static_cast<int32_t>((value >> (5 * group)) & 31);
    if (port != 0) ports.push_back(port);
  }
  return Plain(like, Joined(ports)).GetText();
}

void CheckForms(const TIntegerRangeForbiddenPorts& ports) {
  const std::string text = ports.GetText();
  Check((text == "All") == ports.IsAll());
  Check((text == "None") == ports.IsEmpty());
  Check(ports.GetCsvText() == qor::ReplaceAll(text, ",", "+"));
  if (ports.IsAll()) {
    Check(ports.GetPortMask() == TIntegerRangeForbiddenPorts::kAllPorts);
    Check(ports.GetPackedPorts() == TIntegerRangeForbiddenPorts::kAllPorts);
  }
  if (ports.IsEmpty()) {
    Check(ports.GetPortMask() == 0 && ports.GetPackedPorts() == 0);
  }

  // Text and CSV text read back as the same set.
  TIntegerRangeForbiddenPorts back = Fresh(ports);
  back.SetText(text);
  Check(RangeText(back) == RangeText(ports));
  back = Fresh(ports);
  back.SetCsvText(ports.GetCsvText());
  Check(RangeText(back) == RangeText(ports));

  // The numeric forms read back as the ports they can represent.
  const uint16_t mask = ports.GetPortMask();
  back = Fresh(ports);
  back.SetPortMask(mask);
  Check(RangeText(back) == MaskSet(ports, mask));
  if (!ports.IsAll() && (mask & 0x3FF) != 0x3FF) {
    Check(mask < 0x400);
    for (int32_t port = 1; port <= 10; ++port) {
      Check(ports.Contains(port) == back.Contains(port));
    }
  }
  const std::string& binary = ports.GetBinaryText();
  Check(binary == TIntegerRangeForbiddenPorts::NumberToBinaryText(mask));
  back = Fresh(ports);
  back.SetText(binary);
  // Ten zeros are no binary text: they are read as range text.
  Check(RangeText(back) ==
        ((mask & 0x3FF) == 0 ? Plain(ports, binary).GetText() : MaskSet(ports, mask)));

  const uint16_t packed = ports.GetPackedPorts();
  back = Fresh(ports);
  back.SetPackedPorts(packed);
  Check(RangeText(back) == PackedSet(ports, packed));
  if (!ports.IsAll()) {
    Check(packed < 0x8000);
    // The first up to three ports of 1..31, stopping at the first port above 31.
    std::vector<int32_t> expected;
    for (int64_t n = 0; n < ports.GetCount() && expected.size() < 3; ++n) {
      int32_t port = ports.GetValue(n);
      if (port > 31) break;
      if (port >= 1) expected.push_back(port);
    }
    Check(RangeText(back) == Plain(ports, Joined(expected)).GetText());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The length picks the limits, so that every seed stays plain text.
  static constexpr int32_t kLimits[][2] = {{1, 256}, {1, 8}, {0, 300}};
  TIntegerRangeForbiddenPorts ports(kLimits[size % 3][0], kLimits[size % 3][1]);

  ports.SetText(text);
  CheckForms(ports);
  if (TIntegerRangeForbiddenPorts::IsBinaryText(text)) {
    unsigned mask = 0;
    for (size_t bit = 0; bit < text.size(); ++bit) {
      if (text[text.size() - 1 - bit] == '1') mask |= 1u << bit;
    }
    Check(RangeText(ports) == MaskSet(ports, mask));
  } else if (qor::LowerCase(text).find("all") != std::string::npos) {
    Check(ports.IsAll());
  } else {
    Check(RangeText(ports) == Plain(ports, text).GetText());
  }

  TIntegerRangeForbiddenPorts csv = Fresh(ports);
  csv.SetCsvText(text);
  CheckForms(csv);
  TIntegerRangeForbiddenPorts viaText = Fresh(ports);
  viaText.SetText(qor::ReplaceAll(text, "+", ","));
  Check(RangeText(csv) == RangeText(viaText));

  // The text as a number, else its first two bytes, as both numeric forms.
  std::optional<int32_t> number = qor::TryStrToInt(text);
  const uint16_t value =
      number ? static_cast<uint16_t>(*number)
             : static_cast<uint16_t>((size > 0 ? data[0] : 0) | (size > 1 ? data[1] << 8 : 0));
  TIntegerRangeForbiddenPorts byMask = Fresh(ports);
  byMask.SetPortMask(value);
  Check(RangeText(byMask) == MaskSet(ports, value));
  CheckForms(byMask);
  TIntegerRangeForbiddenPorts byPacked = Fresh(ports);
  byPacked.SetPackedPorts(value);
  Check(RangeText(byPacked) == PackedSet(ports, value));
  CheckForms(byPacked);

  // Cached forms follow a change made through the base.
  TIntegerRangeForbiddenPorts changed = ports;
  changed.AddValue(static_cast<int32_t>(size % 12));
  TIntegerRangeForbiddenPorts rebuilt = Fresh(ports);
  rebuilt.SetRangeText(RangeText(changed));
  Check(changed.GetPortMask() == rebuilt.GetPortMask());
  Check(changed.GetPackedPorts() == rebuilt.GetPackedPorts());
  Check(changed.GetBinaryText() == rebuilt.GetBinaryText());
  Check(changed.GetText() == rebuilt.GetText());
  return 0;
}
