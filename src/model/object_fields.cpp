/*
 * Fills one object field down through its table row's copy function, and counts up the number
 * ending a text, as the comment field's copy does.
 */
#include "model/object_fields.h"

#include <charconv>

namespace qor {

std::string IncrementTrailingNumber(const std::string& Text) {
  size_t start = Text.size();
  while (start > 0 && Text[start - 1] >= '0' && Text[start - 1] <= '9') --start;
  const std::string digits = Text.substr(start);
  uint64_t value = 0;
  if (!digits.empty()) {
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A digit run too large for 64 bits counts as 0, so the result ends in 1.
    if (error != std::errc() || end != digits.data() + digits.size()) value = 0;
  }
  return Text.substr(0, start) + std::to_string(value + 1);
}

bool CopyObjectField(const Objekt& Source, Objekt& Target, TKXObjectFields Field) {
  const TObjectField& field = ObjectField(Field);
  // Copy functions downcast with an unchecked static_cast, so both objects must pass HoldsField
  // first.
  if (field.Copy == nullptr || !HoldsField(Source, field) || !HoldsField(Target, field)) {
    return false;
  }
  field.Copy(Source, Target);
  return true;
}

}  // namespace qor
