#pragma once

// Message boxes noted instead of shown, each answered with the answer set at the time: a dialog's
// question is seen and answered without a modal loop.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ui_services.h"

namespace qor::test {

class TRecordedQuestions : public TUiServices {
 public:
  int ShowMessageBox(void* /*Owner*/, std::string_view Text, std::string_view /*Caption*/,
                     uint32_t /*Flags*/) override {
    Asked.emplace_back(Text);
    return Answer;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }

  int Answer = mb::IDNO;
  // The texts, in the order asked.
  std::vector<std::string> Asked;
};

}  // namespace qor::test
