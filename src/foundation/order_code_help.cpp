/*
 * Matches a typed text against fixed tables of models and masks and builds help texts from the
 * result. While typing, OrderCodeHint collects what the text can still become and, when a single
 * mask is left, lists the choices of the next position. For a full code, DescribeOrderCode finds
 * the mask and explains each position that has an entry in the option tables. Both number the '*'
 * positions of a mask from 1, and the tables must keep to that numbering.
 */
#include "foundation/order_code_help.h"

#include <array>
#include <cctype>

namespace qor {

namespace {

constexpr std::array<std::string_view, 6> kModels{"KXD/QJ", "KXF", "KXH", "KXP", "KXQ", "QJN"};

struct TMask {
  std::string_view Mask;
  std::string_view Example;
};
// The number of '*' in a mask and the positions in its option table belong together; a new '*'
// shifts all positions after it.
constexpr std::array<TMask, 2> kMasks{{
    {"KXH-****-****-C*", "KXH-1112-R211-C0"},
    {"KXP-**-*", "KXP-C1-D"},
}};

constexpr std::string_view kLineBreak = "\r\n";

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF.
char Lower(char C) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i) {
    if (Lower(Text[i]) != Lower(Prefix[i])) return false;
  }
  return true;
}

// Position 1 has no entry, so neither the hint nor the description explains it. The table is
// static, which keeps the pointers from FindOrderCodeOption valid.
const std::vector<TOrderCodeOption>& KXHOptions() {
  static const std::vector<TOrderCodeOption> options{
      {2, "Processor", {"1 - Base model", "2 - Custom model"}},
      {3, "Port C1", {"1 - COM1 or GPS", "2 - ONE-wire input"}},
      {4, "GPS sync", {"1 - From Port C1", "2 - GPS optical input"}},
      {5, "Expansion card 1", {"R - Card R", "L - Card L"}},
      {6, "Port C2 conf.", {"1 - 4-wire RS485", "2 - 2-wire RS485", "3 - RS422"}},
      {7, "GPS optics", {"1 - VL (plastic)", "2 - ST (glass)", "X - None (with card L)"}},
      {8, "Port C3 optics", {"1 - VL (plastic)", "2 - ST (glass)", "X - None (with card L)"}},
      {9, "Secondary power", {"0 - Not supported", "1 - Supported"}},
  };
  return options;
}

const std::vector<TOrderCodeOption>& KXPOptions() {
  static const std::vector<TOrderCodeOption> options{
      {2, "Processor", {"1 - Base model", "2 - Custom model"}},
      {3,
       "Expansion card",
       {"N - No card", "D - 8 DI and 3 DO", "E - 16 DI and 6 DO", "L - 3xRJ45 LAN",
        "O - 1xRJ45 + 2xOptical LAN"}},
  };
  return options;
}

const TOrderCodeOption* FindOrderCodeOption(const std::vector<TOrderCodeOption>& Options,
                                            int Position) {
  for (const TOrderCodeOption& option : Options) {
    if (option.Position == Position) return &option;
  }
  return nullptr;
}

// The meaning of a choice starts after its character and the blank: "- Base model".
std::string_view MeaningOf(const TOrderCodeOption& Option, char C) {
  // Each choice needs at least two characters, or substr raises out_of_range. For '1' the result
  // is "- Base model"; an unlisted character gives an empty view.
  for (std::string_view choice : Option.Choices) {
    if (!choice.empty() && Lower(choice[0]) == Lower(C)) return choice.substr(2);
  }
  return {};
}

}  // namespace

bool MatchOrderCodeMask(std::string_view Code, std::string_view Mask, int& Options) {
  // Starting at -1 makes Options the zero-based index of the last '*' covered. "KXH-11" covers two
  // and gives 1; "KXH-" covers none and stays at -1.
  Options = -1;
  if (Mask.empty() || Code.size() > Mask.size()) return false;
  for (size_t i = 0; i < Code.size(); ++i) {
    if (Mask[i] == '*') {
      ++Options;
    } else if (Lower(Mask[i]) != Lower(Code[i])) {
      return false;
    }
  }
  return true;
}

// A text can fit both a model and a mask: "KXH" yields the model KXH and the KXH mask, while
// "KXH-" is too long for the model and yields the mask alone.
void FindOrderCodeModels(std::string_view Code, std::vector<TOrderCodeMatch>& List) {
  int options = 0;
  for (std::string_view model : kModels) {
    if (MatchOrderCodeMask(Code, model, options)) {
      List.push_back({std::string(model), std::string(model), false});
    }
  }
  for (const TMask& mask : kMasks) {
    if (MatchOrderCodeMask(Code, mask.Mask, options)) {
      List.push_back({std::string(mask.Mask), std::string(mask.Example), true});
    }
  }
}

bool FindModelOrMask(std::string_view Code, std::string& Found) {
  for (std::string_view model : kModels) {
    if (Code == model) {
      Found = model;
      return true;
    }
  }
  for (const TMask& mask : kMasks) {
    if (Code.size() != mask.Mask.size()) continue;
    bool fits = true;
    for (size_t i = 0; i < Code.size() && fits; ++i) {
      // A '*' takes any character, so a hit proves the shape of the code and not that its options
      // exist.
      fits = mask.Mask[i] == '*' || mask.Mask[i] == Code[i];
    }
    if (fits) {
      Found = mask.Mask;
      return true;
    }
  }
  return false;
}

const std::vector<TOrderCodeOption>& GetOrderCodeOptions(std::string_view Code) {
  static const std::vector<TOrderCodeOption> none;
  if (StartsWithNoCase(Code, "KXH-")) return KXHOptions();
  if (StartsWithNoCase(Code, "KXP-")) return KXPOptions();
  return none;
}

std::string OrderCodeHint(std::string_view Code) {
  std::vector<TOrderCodeMatch> matches;
  FindOrderCodeModels(Code, matches);
  if (matches.empty()) return "No examples";
  // Only the first and last match are shown; an empty Code fits everything and gives "KXD/QJ" and
  // "KXP-C1-D".
  if (matches.size() > 1) {
    return "Examples: " + matches.front().Value + ", " + matches.back().Value;
  }
  const TOrderCodeMatch& match = matches.front();
  std::string text = "Example: " + match.Value;
  int covered = 0;
  // Matches again to get the count for this one mask. With "KXP-C1" covered is 1, so position 3,
  // the expansion card, comes next. A complete "KXP-C1-D" asks for position 4, finds none and gets
  // just the example.
  if (!match.IsMask || !MatchOrderCodeMask(Code, match.Name, covered)) return text;
  // The code covers covered + 1 option positions; the help is for the one after them.
  const TOrderCodeOption* next = FindOrderCodeOption(GetOrderCodeOptions(match.Name), covered + 2);
  if (next == nullptr) return text;
  text += kLineBreak;
  text += "Options: ";
  text += kLineBreak;
  text += "  ";
  text += next->Name;
  for (std::string_view choice : next->Choices) {
    text += kLineBreak;
    text += "    ";
    text += choice;
  }
  return text;
}

std::string DescribeOrderCode(std::string_view Code) {
  std::string mask;
  if (!FindModelOrMask(Code, mask)) return {};
  std::string text(Code);
  const std::vector<TOrderCodeOption>& options = GetOrderCodeOptions(mask);
  int position = 0;
  // Mask and Code have the same length here, so Code[i] is in range. A bare model has no '*' and
  // returns unchanged. "KXP-C1-D" skips 'C' at position 1, then adds "Processor: 1 - Base model"
  // and "Expansion card: D - 8 DI and 3 DO".
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != '*') continue;
    const TOrderCodeOption* option = FindOrderCodeOption(options, ++position);
    if (option == nullptr) continue;
    text += kLineBreak;
    text += "  ";
    text += option->Name;
    text += ": ";
    text += Code[i];
    text += ' ';
    text += MeaningOf(*option, Code[i]);
  }
  return text;
}

}  // namespace qor
