/*
 * Holds a device's listing as plain lines and searches them on every query, so a value written by
 * SetValue is visible at once. LoadFromLines stores the lines and then fills gaps in a fixed
 * order, first the board and then the product that depends on it, writing derived values back as
 * ordinary lines. GetProductCode reads the result.
 */
#include "foundation/device_info.h"

#include <fmt/format.h>

#include <utility>

#include "foundation/text_utils.h"

namespace qor {

namespace {

// These are positions in Keys and must move with that table.
constexpr int kProductName = 4;
constexpr int kOrderCode = 5;
constexpr int kCpuBoard = 6;

// Index of the first line whose name (the text before its first "=") is Name, ignoring case.
std::ptrdiff_t IndexOfName(const std::vector<std::string>& Lines, std::string_view Name) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    const auto eq = Lines[i].find('=');
    if (eq != std::string::npos && SameText(std::string_view(Lines[i]).substr(0, eq), Name)) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -1;
}

}  // namespace

const std::array<std::string_view, TLinuxDeviceInfo::KeyCount> TLinuxDeviceInfo::Keys = {
    "dynmotd_qor",
    "md5sum",
    "hostname",
    "version",
    "product_name",
    "order_code",
    "cpu_board",
    "MAC",
    "",
    "cpu_board",
    "product_id",
    "ram_total",
    "ram_used",
    "ram_free",
    "flash_total",
    "flash_used",
    "flash_free",
    "time",
    "uptime",
    "time_epoch",
    "boot_count",
    "app_start_count",
    "app_start_time",
    "board_rev"};

void TLinuxDeviceInfo::LoadFromLines(std::vector<std::string> NewLines) {
  FLines = std::move(NewLines);
  DeriveProduct();
}

std::string TLinuxDeviceInfo::Values(std::string_view Name) const {
  const auto i = IndexOfName(FLines, Name);
  if (i < 0) return {};
  const auto& line = FLines[static_cast<size_t>(i)];
  // Cuts at the first "=", so "a=b=c" yields "b=c".
  return line.substr(line.find('=') + 1);
}

void TLinuxDeviceInfo::SetValue(std::string_view Name, std::string_view Value) {
  std::string line = fmt::format("{}={}", Name, Value);
  const auto i = IndexOfName(FLines, Name);
  if (i < 0) {
    FLines.push_back(std::move(line));
  } else {
    // The whole line is replaced, so the name takes the caller's spelling.
    FLines[static_cast<size_t>(i)] = std::move(line);
  }
}

std::string TLinuxDeviceInfo::GetValue(int N) const {
  // A key-less index must not match a line that starts with "=".
  if (N < 0 || N >= KeyCount || Keys[static_cast<size_t>(N)].empty()) return {};
  return std::string(Trim(Values(Keys[static_cast<size_t>(N)])));
}

bool TLinuxDeviceInfo::GetFlag(int N) const {
  return GetValue(N) == "1";
}

int32_t TLinuxDeviceInfo::GetInt(int N) const {
  // An absent value and a reported "-1" look the same to the caller.
  return StrToIntDef(GetValue(N), -1);
}

bool TLinuxDeviceInfo::IsQueryDone() const {
  // A line "QueryDone=" with nothing after it counts as not done.
  return !Values("QueryDone").empty();
}

std::string TLinuxDeviceInfo::TripleText(int Total, int Used, int Free) const {
  const std::string totalText = GetValue(Total);
  if (totalText.empty()) return {};
  // A missing used or free value leaves its place blank; only the total decides whether there is a
  // text.
  return fmt::format("{} / {} / {}", totalText, GetValue(Used), GetValue(Free));
}

std::string TLinuxDeviceInfo::GetRamText() const {
  return TripleText(11, 12, 13);
}

std::string TLinuxDeviceInfo::GetFlashText() const {
  return TripleText(14, 15, 16);
}

void TLinuxDeviceInfo::DeriveBoard() {
  // A board the device reports itself is never overwritten.
  if (!GetValue(kCpuBoard).empty()) return;
  const std::string hardware(Trim(Values("cpu_hardware")));
  if (hardware.empty()) return;
  for (const char* board : {"PXA270", "VMX25", "VMX51", "VMX53", "P702", "P701"}) {
    // The match is a case-sensitive substring and the first hit in list order wins: hardware text
    // containing "VMX53" stores cpu_board=VMX53.
    if (hardware.find(board) != std::string::npos) {
      SetValue("cpu_board", board);
      return;
    }
  }
}

void TLinuxDeviceInfo::DeriveProduct() {
  // Must come first, because the product is chosen from the board it may add.
  DeriveBoard();
  // Either a name or an order code is enough to stop the derivation.
  if (!GetValue(kProductName).empty() || !GetValue(kOrderCode).empty()) return;
  const std::string board = GetValue(kCpuBoard);
  if (board == "P701" || board == "P702") {
    SetValue("product_name", "Sorvo-QJN");
  } else if (board == "PXA270") {
    SetValue("product_name", "Sorvo-KXF");
  }
}

std::string TLinuxDeviceInfo::GetProductCode() const {
  std::string result = GetValue(kOrderCode);
  if (!result.empty()) return result;
  // Only a fallback: a known family below still overrides it. A derived "Sorvo-QJN" from board
  // P701 returns "QJN".
  if (IsQueryDone()) result = "Unknown";
  const std::string family = GetValue(kProductName);
  if (family == "Sorvo-KXP") return "KXQ";
  if (family == "Sorvo-KXF") return "KXF";
  if (family == "Sorvo-KXH") return "KXH";
  if (family == "Sorvo-QJN") return "QJN";
  if (family == "Sorvo-QJW") return "QJW";
  return result;
}

}  // namespace qor
