/*
 * Turns a model name or order code into an object of the matching class and checks its form.
 * TProductCode::Parse picks the class from the text, and SetText then splits, normalises and
 * validates it in that order. The accessors read the stored groups and answer an index out of
 * range with an empty string or '\0'.
 */
#include "foundation/order_code.h"

#include <array>

#include "foundation/text_utils.h"

namespace qor {

namespace {

bool OneOf(char C, std::string_view Allowed) {
  return C != '\0' && Allowed.find(C) != std::string_view::npos;
}

}  // namespace

// Validation comes last because the IsValid overrides compare with capitals only: "kxp-c1-d"
// passes once Normalize has raised its case.
void TProductCodeBase::SetText(std::string_view Text) {
  FGroups = SplitDelimited(Text, '-');
  Normalize();
  FValid = IsValid();
}

std::string TProductCodeBase::GetText() const {
  return Join(FGroups, "-");
}

std::string TProductCodeBase::GetGroup(int N) const {
  if (N < 0 || N >= static_cast<int>(FGroups.size())) return {};
  return FGroups[static_cast<size_t>(N)];
}

char TProductCodeBase::GetGroupChar(int G, int N) const {
  if (G < 0 || G >= static_cast<int>(FGroups.size())) return '\0';
  const std::string& group = FGroups[static_cast<size_t>(G)];
  if (N < 0 || N >= static_cast<int>(group.size())) return '\0';
  return group[static_cast<size_t>(N)];
}

void TProductCodeBase::UpperCaseGroups() {
  for (auto& g : FGroups) g = UpperCase(g);
}

// The size tests stand before the character tests, so "KXP-C1-D" is checked as "C1" and "D". The
// first group is not tested, since Parse chose this class by it.
bool TProductCode_KXP::IsValid() const {
  return FGroups.size() == 3 && FGroups[1].size() == 2 && FGroups[2].size() == 1 &&
         OneOf(GetOption1(0), "BC") && OneOf(GetOption1(1), "12") && OneOf(GetOption2(0), "BDELNO");
}

// Parse also sends four-group KXF texts here; the test of the first group makes them invalid.
bool TProductCode_KXF::IsValid() const {
  return FGroups.size() == 4 && FGroups[1].size() == 4 && FGroups[2].size() == 4 &&
         FGroups[3].size() == 2 && FGroups[0] == "KXH" && OneOf(GetOption1(0), "01") &&
         OneOf(GetOption1(1), "12") && OneOf(GetOption1(2), "12") && OneOf(GetOption1(3), "12") &&
         OneOf(GetOption2(0), "LR") && OneOf(GetOption2(1), "123") && OneOf(GetOption2(2), "12X") &&
         OneOf(GetOption2(3), "12X") && OneOf(GetOption3(1), "01");
}

// Starts with an unknown code so that Code() and GetText() have an object to dereference before
// the first Parse.
TProductCode::TProductCode() : FCode(std::make_unique<TProductCode_Unknown>()) {}

uint8_t TProductCode::ModelNameToType(std::string_view Text) {
  struct Entry {
    std::string_view Name;
    uint8_t Type;
  };
  static constexpr std::array<Entry, 10> kNames{{{"KXD", 0},
                                                 {"KXD/QJ", 0},
                                                 {"QJ", 0},
                                                 {"KXF", 1},
                                                 {"KXH", 2},
                                                 {"QJN", 3},
                                                 {"QJW", 4},
                                                 {"KXQ", 5},
                                                 {"KXP", 6},
                                                 {"KXS", 6}}};
  if (Text.empty()) return 8;
  std::string upper = UpperCase(Text);
  for (const auto& n : kNames) {
    if (upper == n.Name) return n.Type;
  }
  return 9;
}

void TProductCode::Parse(std::string_view Text) {
  FCode.reset();
  uint8_t type = ModelNameToType(Text);
  // Only the whole text counts as a model name: "KXP" gives type 6 and a TProductCode_Old, while
  // "KXP-C1-D" gives 9 and is sorted by its groups below.
  if (type <= 7) {
    FCode = std::make_unique<TProductCode_Old>(type);
  } else {
    auto groups = SplitDelimited(Text, '-');
    std::string first = groups.empty() ? std::string() : UpperCase(groups[0]);
    if (groups.size() == 4 && (first == "KXF" || first == "KXH")) {
      FCode = std::make_unique<TProductCode_KXF>();
    } else if (groups.size() == 3 && first == "KXP") {
      FCode = std::make_unique<TProductCode_KXP>();
    } else if (!groups.empty() && first == "KXJ") {
      FCode = std::make_unique<TProductCode_KXJ>();
    } else {
      FCode = std::make_unique<TProductCode_Unknown>();
    }
  }
  FCode->SetText(Text);
}

}  // namespace qor
