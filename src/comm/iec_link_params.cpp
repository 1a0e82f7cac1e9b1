/*
 * Supplies the default serial time-outs, one table per kind of time-out, indexed by baud code.
 */
#include "comm/iec_link_params.h"

namespace qor {

std::array<TIecTimeoutTable, 5> TIecLinkParams::DefaultSerialTimeouts() {
  std::array<TIecTimeoutTable, 5> tables{};
  static constexpr uint16_t cReadConstants[] = {1800, 1700, 1600, 1600, 1360, 1180, 1190};
  static constexpr uint16_t cReadMultipliers[] = {300, 300, 300, 300, 250, 160, 130};
  static constexpr uint16_t cWrite[] = {200, 200, 200, 200, 120, 60, 30};
  // Entry 0 of each table stays 0, as codes start at 1. Code 5 gets interval 100, read 250 and
  // 1360, and 120 for both write values; codes from 8 up share one set.
  for (int code = 1; code <= cIecBaudCodeCount; ++code) {
    const auto i = static_cast<std::size_t>(code);
    const bool early = code <= 7;
    tables[cReadInterval][i] = code <= 4 ? 200 : 100;
    tables[cReadMultiplier][i] = early ? cReadMultipliers[i - 1] : 115;
    tables[cReadConstant][i] = early ? cReadConstants[i - 1] : 1145;
    tables[cWriteMultiplier][i] = early ? cWrite[i - 1] : 15;
    tables[cWriteConstant][i] = early ? cWrite[i - 1] : 15;
  }
  return tables;
}

}  // namespace qor
