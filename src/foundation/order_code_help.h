#pragma once

// The help shown while an order code is typed: the models and masks the text can still become,
// an example, the choices of the next option position, and, for a complete code, one line per
// option character that says what it means.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

// A model or mask the typed text can still become; Value is the model itself or the mask's
// example.
struct TOrderCodeMatch {
  std::string Name;
  std::string Value;
  bool IsMask = false;
};

// One option position of a mask ('*' positions counted from 1) and its choices, each written as
// "<character> - <meaning>".
struct TOrderCodeOption {
  int Position = 0;
  std::string_view Name;
  std::vector<std::string_view> Choices;
};

// True when Mask is not empty, Code is not longer and every character of Code sits on a '*' or
// on the same character (case ignored). Options: the '*' positions Code covers, minus 1.
bool MatchOrderCodeMask(std::string_view Code, std::string_view Mask, int& Options);
// Appends every model, then every mask, that Code can still become.
void FindOrderCodeModels(std::string_view Code, std::vector<TOrderCodeMatch>& List);
// A model name Code equals, or a mask of Code's length whose fixed characters Code has (case
// counts); false for anything else.
bool FindModelOrMask(std::string_view Code, std::string& Found);
// The option positions of Code's line ("KXH-" or "KXP-", case ignored); empty for any other.
const std::vector<TOrderCodeOption>& GetOrderCodeOptions(std::string_view Code);
std::string OrderCodeHint(std::string_view Code);
// The code and, for a mask, a line per explained option; empty for a text of no model or mask.
std::string DescribeOrderCode(std::string_view Code);

}  // namespace qor
