#pragma once

// The name=value listing that a device prints about itself when the program connects, with the
// values older devices do not report derived from the rest.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TLinuxDeviceInfo {
 public:
  static constexpr int KeyCount = 24;
  // Key of each index; index 8 has none, index 9 repeats index 6.
  static const std::array<std::string_view, KeyCount> Keys;

  // Replaces the listing by lines, then derives the board and the product.
  void LoadFromLines(std::vector<std::string> NewLines);

  // Trimmed value of key N; empty when absent, for index 8 and outside 0..23.
  std::string GetValue(int N) const;
  // The trimmed value is exactly "1".
  bool GetFlag(int N) const;
  // The value as an integer; -1 when it is none.
  int32_t GetInt(int N) const;
  bool IsQueryDone() const;
  // "total / used / free"; empty when the total is empty.
  std::string GetRamText() const;
  std::string GetFlashText() const;
  // The order code, else the model named by the product family string; "Unknown" when the
  // device answered but names neither, empty when it did not answer.
  std::string GetProductCode() const;

  void DeriveBoard();
  void DeriveProduct();

  // Untrimmed value of the first line of that name (compared ignoring case); empty when none.
  std::string Values(std::string_view Name) const;
  // Replaces the value of the first line of that name, or appends a line.
  void SetValue(std::string_view Name, std::string_view Value);

  const std::vector<std::string>& Lines() const { return FLines; }

 private:
  std::string TripleText(int Total, int Used, int Free) const;

  std::vector<std::string> FLines;
};

}  // namespace qor
