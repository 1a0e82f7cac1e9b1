#include "foundation/order_code.h"

#include <array>

#include "foundation/text_utils.h"

namespace qor {

namespace {

bool OneOf(char c, std::string_view allowed) {
  return c != '\0' && allowed.find(c) != std::string_view::npos;
}

}  // namespace

void TProductCodeBase::SetText(std::string_view text) {
  groups_ = SplitDelimited(text, '-');
  Normalize();
  valid_ = IsValid();
}

std::string TProductCodeBase::GetText() const {
  return Join(groups_, "-");
}

std::string TProductCodeBase::GetGroup(int n) const {
  if (n < 0 || n >= static_cast<int>(groups_.size())) return {};
  return groups_[n];
}

char TProductCodeBase::GetGroupChar(int g, int n) const {
  if (g < 0 || g >= static_cast<int>(groups_.size())) return '\0';
  const std::string& group = groups_[g];
  if (n < 0 || n >= static_cast<int>(group.size())) return '\0';
  return group[n];
}

void TProductCodeBase::UpperCaseGroups() {
  for (auto& g : groups_) g = UpperCase(g);
}

bool TProductCode_KXP::IsValid() const {
  return groups_.size() == 3 && groups_[1].size() == 2 && groups_[2].size() == 1 &&
         OneOf(GetOption1(0), "BC") && OneOf(GetOption1(1), "12") && OneOf(GetOption2(0), "BDELNO");
}

bool TProductCode_KXF::IsValid() const {
  return groups_.size() == 4 && groups_[1].size() == 4 && groups_[2].size() == 4 &&
         groups_[3].size() == 2 && groups_[0] == "KXH" && OneOf(GetOption1(0), "01") &&
         OneOf(GetOption1(1), "12") && OneOf(GetOption1(2), "12") && OneOf(GetOption1(3), "12") &&
         OneOf(GetOption2(0), "LR") && OneOf(GetOption2(1), "123") && OneOf(GetOption2(2), "12X") &&
         OneOf(GetOption2(3), "12X") && OneOf(GetOption3(1), "01");
}

TProductCode::TProductCode() : code_(std::make_unique<TProductCode_Unknown>()) {}

uint8_t TProductCode::ModelNameToType(std::string_view text) {
  struct Name {
    std::string_view name;
    uint8_t type;
  };
  static constexpr std::array<Name, 10> kNames{{{"KXD", 0},
                                                {"KXD/QJ", 0},
                                                {"QJ", 0},
                                                {"KXF", 1},
                                                {"KXH", 2},
                                                {"QJN", 3},
                                                {"QJW", 4},
                                                {"KXQ", 5},
                                                {"KXP", 6},
                                                {"KXS", 6}}};
  if (text.empty()) return 8;
  std::string upper = UpperCase(text);
  for (const auto& n : kNames) {
    if (upper == n.name) return n.type;
  }
  return 9;
}

void TProductCode::Parse(std::string_view text) {
  code_.reset();
  uint8_t type = ModelNameToType(text);
  if (type <= 7) {
    code_ = std::make_unique<TProductCode_Old>(type);
  } else {
    auto groups = SplitDelimited(text, '-');
    std::string first = groups.empty() ? std::string() : UpperCase(groups[0]);
    if (groups.size() == 4 && (first == "KXF" || first == "KXH")) {
      code_ = std::make_unique<TProductCode_KXF>();
    } else if (groups.size() == 3 && first == "KXP") {
      code_ = std::make_unique<TProductCode_KXP>();
    } else if (!groups.empty() && first == "KXJ") {
      code_ = std::make_unique<TProductCode_KXJ>();
    } else {
      code_ = std::make_unique<TProductCode_Unknown>();
    }
  }
  code_->SetText(text);
}

}  // namespace qor
